/*
 * Moves the given records into a new window or paginator owned by the loader, logs its size and
 * returns a reference to it.
 */
#include "core/lazy_loading.h"

#include "core/logging.h"

namespace qf::core {

namespace {
Logger& lazy_log()
{
    static Logger& log = get_logger("quillforge.lazy_loader");
    return log;
}
}  // namespace

VirtualListManager<Json>& VaultLazyLoader::enable_virtual_scrolling(std::vector<Json> entries)
{
    // Counted first, because the move below empties the vector.
    const std::size_t count = entries.size();
    // Replacing the old window destroys it, along with references and views into it.
    virtual_list = std::make_unique<VirtualListManager<Json>>(std::move(entries), 20, 10);
    lazy_log().debug("[Lazy Load] Virtual scrolling enabled: " + std::to_string(count) + " entries");
    return *virtual_list;
}

DataPaginator<Json>& VaultLazyLoader::enable_pagination(std::vector<Json> entries, int page_size)
{
    paginator = std::make_unique<DataPaginator<Json>>(std::move(entries), page_size);
    lazy_log().debug("[Lazy Load] Pagination enabled: " + std::to_string(paginator->total_pages) + " pages");
    return *paginator;
}

}  // namespace qf::core
