// Finding the widgets a test touches by their object name, the way a user
// finds them on screen, rather than through a window's members. A missing
// widget fails the test with its name.
#pragma once

#include <QLineEdit>
#include <QObject>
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
