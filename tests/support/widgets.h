// Finding the widgets a test touches by their object name, the way a user
// finds them on screen, rather than through a window's members. A missing
// widget fails the test with its name.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <gtest/gtest.h>

namespace qf::testing {

// The child of `root` of type T with this object name (nullptr, and a test
// failure, when there is none).
template <typename T>
T* child(const QObject& root, const QString& name)
{
    T* found = root.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no widget named " << name.toStdString();
    return found;
}

inline QLineEdit* field(const QObject& root, const QString& name) { return child<QLineEdit>(root, name); }

// The button of `root` showing `text`, as a user finds it (nullptr, and a
// test failure, when there is none).
inline QPushButton* button_with_text(const QObject& root, const QString& text)
{
    for (QPushButton* b : root.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button showing " << text.toStdString();
    return nullptr;
}

// The last shown child of `root` of type T with this object name: the dialog
// open now rather than one closed earlier and not yet deleted.
template <typename T>
T* shown_child(const QObject& root, const QString& name)
{
    T* found = nullptr;
    for (T* candidate : root.findChildren<T*>(name))
        if (candidate->isVisible()) found = candidate;
    EXPECT_NE(found, nullptr) << "no shown widget named " << name.toStdString();
    return found;
}

}  // namespace qf::testing
