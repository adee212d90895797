// main() of the desktop tests: Qt's offscreen platform, the settings in a directory
// of their own (the recent-file list of the user stays untouched), one QApplication
// for every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include "support/TempDir.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.Path().string()));
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
