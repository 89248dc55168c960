// Paged and lazy loading helpers for long lists of entry records: a window
// over a list for virtual scrolling, a loader that takes data in chunks,
// batch processing with short pauses, a paginator, and a vault-page wrapper
// that creates the window or the paginator.
//
// The helpers keep the list they are given (moved in, never copied) and
// hand out views into it; nothing is written to disk. Everything runs on the
// caller's thread.
#pragma once

#include "common/json_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QObject;

namespace qf::core {

// ---------------------------------------------------------------------------
// Window over a list for virtual scrolling: only the visible items and a
// buffer on each side are handed out.
template <typename T>
class VirtualListManager {
public:
    struct Stats {
        long long total_items = 0;
        long long rendered_items = 0;
        long long scroll_updates = 0;
        // (1 - rendered / total) * 100 with one decimal and "%", e.g. "33.3%".
        std::string reduction_percent;
    };

    explicit VirtualListManager(std::vector<T> items, int visible_count = 20, int buffer_size = 10)
        : all_items(std::move(items)), visible_count(visible_count), buffer_size(buffer_size)
    {
        total_items_ = static_cast<long long>(all_items.size());
        update_visible_items();
    }

    // Window: from scroll_position - buffer_size (not below 0) up to, not
    // including, scroll_position + visible_count + buffer_size (not beyond
    // the end).
    void update_visible_items()
    {
        const long long size = static_cast<long long>(all_items.size());
        long long start = std::max<long long>(0, scroll_position - buffer_size);
        long long end = std::min<long long>(size, scroll_position + visible_count + buffer_size);
        start = std::min(start, size);
        end = std::max(end, start);
        window_start_ = start;
        rendered_items_ = end - start;
    }

    // Stores the new position; the window is recomputed only when the
    // position moved by more than half the buffer (rounded down).
    void on_scroll(int new_position)
    {
        const int old_position = scroll_position;
        scroll_position = new_position;
        const long long moved = std::llabs(static_cast<long long>(new_position) - old_position);
        if (moved > buffer_size / 2) {
            update_visible_items();
            ++scroll_updates_;
        }
    }

    // The current window (a view into all_items, valid until the list changes).
    std::span<const T> get_visible_items() const
    {
        const std::size_t size = all_items.size();
        const std::size_t start = std::min(size, static_cast<std::size_t>(window_start_));
        const std::size_t len = std::min(size - start, static_cast<std::size_t>(rendered_items_));
        return std::span<const T>(all_items.data() + start, len);
    }
    // Index in the list of the window's first item.
    long long window_start() const { return window_start_; }

    void set_items(std::vector<T> items)
    {
        all_items = std::move(items);
        total_items_ = static_cast<long long>(all_items.size());
        scroll_position = 0;
        update_visible_items();
    }

    Stats get_stats() const
    {
        Stats s;
        s.total_items = total_items_;
        s.rendered_items = rendered_items_;
        s.scroll_updates = scroll_updates_;
        const double divisor = static_cast<double>(std::max<long long>(1, total_items_));
        const double reduction = (1.0 - static_cast<double>(rendered_items_) / divisor) * 100.0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f%%", reduction);
        s.reduction_percent = buf;
        return s;
    }

    std::vector<T> all_items;
    int visible_count;
    int buffer_size;
    int scroll_position = 0;

private:
    long long total_items_ = 0;
    long long rendered_items_ = 0;
    long long scroll_updates_ = 0;
    long long window_start_ = 0;
};

// ---------------------------------------------------------------------------
// Takes the whole list from a data source and hands it on chunk by chunk,
// reporting progress after each chunk. All chunks are taken within one call.
template <typename T>
class ProgressiveLoader {
public:
    using DataSource = std::function<std::vector<T>()>;
    // (chunk, progress in percent)
    using ChunkCallback = std::function<void(std::span<const T>, double)>;

    explicit ProgressiveLoader(DataSource data_source, int chunk_size = 100, ChunkCallback on_chunk_loaded = {})
        : data_source(std::move(data_source)), chunk_size(std::max(1, chunk_size)),
          on_chunk_loaded(std::move(on_chunk_loaded))
    {
    }

    // Does nothing while a load runs. The flag is cleared on every way out
    // (a failing data source or callback included), so a later call loads
    // again.
    void start_loading()
    {
        if (is_loading) return;
        is_loading = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{is_loading};
        all_data.clear();
        loaded_chunks = 0;
        std::vector<T> source = data_source ? data_source() : std::vector<T>{};
        const std::size_t count = source.size();
        const std::size_t chunk = static_cast<std::size_t>(chunk_size);
        total_chunks = static_cast<int>((count + chunk - 1) / chunk);
        all_data.reserve(count);
        for (std::size_t begin = 0; begin < count; begin += chunk) {
            const std::size_t end = std::min(count, begin + chunk);
            const std::size_t first_new = all_data.size();
            for (std::size_t i = begin; i < end; ++i) all_data.push_back(std::move(source[i]));
            ++loaded_chunks;
            if (on_chunk_loaded) {
                on_chunk_loaded(std::span<const T>(all_data.data() + first_new, end - begin),
                                static_cast<double>(loaded_chunks) / total_chunks * 100.0);
            }
        }
    }

    const std::vector<T>& get_loaded_data() const { return all_data; }

    double get_progress() const
    {
        if (total_chunks == 0) return 100.0;
        return static_cast<double>(loaded_chunks) / total_chunks * 100.0;
    }

    DataSource data_source;
    int chunk_size;
    ChunkCallback on_chunk_loaded;
    std::vector<T> all_data;
    int loaded_chunks = 0;
    int total_chunks = 0;
    bool is_loading = false;
};

// ---------------------------------------------------------------------------
// Batch work with a 1 ms pause after each batch (the pause blocks the
// caller's thread).
class BatchProcessor {
public:
    // (items done so far, total)
    using Progress = std::function<void(std::size_t, std::size_t)>;

    template <typename T, typename Op>
    static auto process_in_batches(const std::vector<T>& items, Op&& operation, int batch_size = 50,
                                   const Progress& progress = {})
    {
        using R = std::decay_t<std::invoke_result_t<Op&, const T&>>;
        std::vector<R> results;
        results.reserve(items.size());
        const std::size_t batch = static_cast<std::size_t>(std::max(1, batch_size));
        for (std::size_t begin = 0; begin < items.size(); begin += batch) {
            const std::size_t end = std::min(items.size(), begin + batch);
            for (std::size_t i = begin; i < end; ++i) results.push_back(operation(items[i]));
            if (progress) progress(end, items.size());
            pause();
        }
        return results;
    }

    template <typename T, typename Pred>
    static std::vector<T> filter_in_batches(const std::vector<T>& items, Pred&& predicate, int batch_size = 100)
    {
        std::vector<T> kept;
        const std::size_t batch = static_cast<std::size_t>(std::max(1, batch_size));
        for (std::size_t begin = 0; begin < items.size(); begin += batch) {
            const std::size_t end = std::min(items.size(), begin + batch);
            for (std::size_t i = begin; i < end; ++i)
                if (predicate(items[i])) kept.push_back(items[i]);
            pause();
        }
        return kept;
    }

private:
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};

// ---------------------------------------------------------------------------
// Pages over a list, counted from 0.
template <typename T>
class DataPaginator {
public:
    struct PageInfo {
        long long current_page = 0;  // counted from 1
        long long total_pages = 0;
        long long page_size = 0;
        long long total_items = 0;
        long long showing_from = 0;
        long long showing_to = 0;
    };

    explicit DataPaginator(std::vector<T> items, int page_size = 50)
        : all_items(std::move(items)), page_size(std::max(1, page_size))
    {
        const long long n = static_cast<long long>(all_items.size());
        total_pages = static_cast<int>((n + this->page_size - 1) / this->page_size);
    }

    std::span<const T> get_current_page() const
    {
        const std::size_t size = all_items.size();
        const std::size_t start = std::min(size, static_cast<std::size_t>(current_page) * page_size);
        const std::size_t end = std::min(size, start + static_cast<std::size_t>(page_size));
        return std::span<const T>(all_items.data() + start, end - start);
    }

    bool next_page() { return goto_page(current_page + 1); }
    bool prev_page() { return goto_page(current_page - 1); }
    bool goto_page(int page)
    {
        if (page < 0 || page >= total_pages) return false;
        current_page = page;
        return true;
    }

    PageInfo get_page_info() const
    {
        PageInfo info;
        const long long n = static_cast<long long>(all_items.size());
        info.current_page = current_page + 1;
        info.total_pages = total_pages;
        info.page_size = page_size;
        info.total_items = n;
        info.showing_from = static_cast<long long>(current_page) * page_size + 1;
        info.showing_to = std::min<long long>(static_cast<long long>(current_page + 1) * page_size, n);
        return info;
    }

    std::vector<T> all_items;
    int page_size;
    int current_page = 0;
    int total_pages = 0;
};

// ---------------------------------------------------------------------------
// Creates the scrolling window or the paginator over the vault page's
// entry records.
class VaultLazyLoader {
public:
    explicit VaultLazyLoader(QObject* vault_page = nullptr) : vault_page(vault_page) {}

    VirtualListManager<Json>& enable_virtual_scrolling(std::vector<Json> entries);
    DataPaginator<Json>& enable_pagination(std::vector<Json> entries, int page_size = 50);

    QObject* vault_page;
    std::unique_ptr<VirtualListManager<Json>> virtual_list;
    std::unique_ptr<DataPaginator<Json>> paginator;
};

}  // namespace qf::core
