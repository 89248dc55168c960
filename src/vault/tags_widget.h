// Chip editor for the tags of one entry.
#pragma once

#include <QFrame>
#include <QStringList>

class QHBoxLayout;
class QLineEdit;

namespace qf::vault {

class TagsWidget : public QFrame {
    Q_OBJECT
public:
    explicit TagsWidget(QWidget* parent = nullptr, const QStringList& tags = {});

    QStringList get_tags() const { return tags_; }
    void set_tags(const QStringList& tags);

    QLineEdit* input() const { return input_; }
    // Cleans `text` as one tag and appends it when new; empties the field.
    void confirm(const QString& text);
    void remove_tag(const QString& tag);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw_chips();

    QStringList tags_;
    QFrame* chips_area_ = nullptr;
    QHBoxLayout* chips_layout_ = nullptr;
    QLineEdit* input_ = nullptr;
};

}  // namespace qf::vault
