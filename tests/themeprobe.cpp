// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

// A fresh process for the theme tests: the preference is read once per
// process, so every stored value and every fault needs a process of its own.
// Runs its arguments in order and prints one word for each.
#include "mainwindow.h"
#include "startup.h"
#include "theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTest>
#include <QTextStream>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Gives up the capabilities that let root ignore file permissions, so that a
// probe started by root meets a read-only folder or an unreadable file as an
// ordinary user would. Lowering one's own capabilities needs no privilege.
bool dropPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        const __u32 bit = CAP_TO_MASK(capability);
        auto &word = data[CAP_TO_INDEX(capability)];
        word.effective &= ~bit;
        word.permitted &= ~bit;
        word.inheritable &= ~bit;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

QCheckBox *darkModeBox(const MainWindow *window)
{
    if (!window)
        return nullptr;
    const auto boxes = window->findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes) {
        if (box->text() == u"Dark Mode")
            return box;
    }
    return nullptr;
}

QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "dark" or "light" when the application sheet, the application palette and
// the window's display card all show that theme, "mixed" otherwise.
const char *shownTheme(const MainWindow *window)
{
    const QString sheet = qApp->styleSheet();
    const bool darkPalette = QApplication::palette().color(QPalette::Window) == QColor(0x1C, 0x1C, 0x1E);
    const auto *card = window ? window->findChild<QWidget *>(QStringLiteral("displayCard")) : nullptr;
    const QString cardSheet = card ? card->styleSheet() : QString();
    if (sheet == resourceText(QStringLiteral(":/style-dark.qss")) && darkPalette
        && cardSheet.contains(u"#2C2C2E"))
        return "dark";
    if (sheet == resourceText(QStringLiteral(":/style.qss")) && !darkPalette
        && cardSheet.contains(u"#9A9A9A"))
        return "light";
    return "mixed";
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    std::unique_ptr<MainWindow> window;
    for (const QString &command : QApplication::arguments().mid(1)) {
        if (command == u"read") {
            out << (Theme::isDark() ? "dark" : "light") << '\n';
        } else if (command == u"set-dark" || command == u"set-light") {
            Theme::setDark(command == u"set-dark");
            out << "set\n";
        } else if (command == u"window") {
            Startup::configure(&app);
            window = std::make_unique<MainWindow>();
            window->show();
            if (QCheckBox *box = darkModeBox(window.get()))
                out << (box->isChecked() ? "checked" : "unchecked") << '\n';
        } else if (command == u"unprivileged") {
            out << (dropPermissionOverride() ? "unprivileged" : "privileged") << '\n';
        } else if (command == u"toggle") {
            // Clicks the window's real box, as the user would.
            QCheckBox *box = darkModeBox(window.get());
            if (!box) {
                out << "no window\n";
                return 2;
            }
            QTest::mouseClick(box, Qt::LeftButton);
            out << (box->isChecked() ? "checked" : "unchecked") << '\n';
        } else if (command == u"theme") {
            out << shownTheme(window.get()) << '\n';
        } else {
            out << "unknown\n";
            return 2;
        }
    }
    return 0;
}
