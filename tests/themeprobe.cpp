// A fresh process for the theme tests: the preference is read once per
// process, so every stored value and every fault needs a process of its own.
// Runs its arguments in order and prints one word for each.
#include "mainwindow.h"
#include "startup.h"
#include "theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QTextStream>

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
            const auto boxes = window->findChildren<QCheckBox *>();
            for (QCheckBox *box : boxes) {
                if (box->text() == u"Dark Mode")
                    out << (box->isChecked() ? "checked" : "unchecked") << '\n';
            }
        } else {
            out << "unknown\n";
            return 2;
        }
    }
    return 0;
}
