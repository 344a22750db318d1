// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QResource>
#include <QTest>

#include <utility>

// The dark sheet is a recolouring of the light one: any rule, property or
// value that drifts in one file and not the other shows up here, as does a
// colour written in the wrong case or a layout slip that the style-sheet
// parser would silently tolerate.
class TestStyleSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void mirroredRule_data();
    void mirroredRule();
    void lightColoursAreNeutralGreys();
    void spotValues_data();
    void spotValues();
    void bundleStorage_data();
    void bundleStorage();
    void icon_data();
    void icon();
    void iconsShareArtwork();
    void bundledFont();
};

namespace {
const QString lightPath = QStringLiteral(":/style.qss");
const QString darkPath = QStringLiteral(":/style-dark.qss");
const QString fontFamily = QStringLiteral(
    R"(font-family: "DejaVu Sans", -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif)");

struct Rule
{
    QString section;  // group comment written directly above the rule, if any
    QString selector;
    QStringList declarations;
};

struct Sheet
{
    QString heading;
    QList<Rule> rules;
    QString error;
};

struct Expected
{
    const char *section;
    const char *selector;
    QStringList darkColours;
};

// Every rule of both sheets in file order, with the group comment that opens
// its section and the colours that the dark sheet gives it.
const QList<Expected> expectedRules = {
    {"", "QWidget", {"#1C1C1E", "#EBEBF5"}},
    {"Buttons", "QPushButton", {"#3A3A3C", "#545458", "#EBEBF5"}},
    {"", "QPushButton:hover", {"#48484A", "#636366"}},
    {"", "QPushButton:pressed", {"#2C2C2E", "#545458"}},
    {"", "QPushButton:disabled", {"#2C2C2E", "#636366", "#3A3A3C"}},
    {"Input fields", "QLineEdit, QTextEdit, QSpinBox", {"#1C1C1E", "#545458", "#EBEBF5"}},
    {"", "QLineEdit:focus, QTextEdit:focus, QSpinBox:focus", {"#0A84FF"}},
    {"Checkboxes and Radio buttons", "QCheckBox", {"#EBEBF5"}},
    {"", "QCheckBox::indicator", {"#545458", "#1C1C1E"}},
    {"", "QCheckBox::indicator:checked", {"#0A84FF", "#0A84FF"}},
    {"", "QCheckBox::indicator:hover", {"#0A84FF"}},
    {"", "QRadioButton", {"#EBEBF5"}},
    {"", "QRadioButton::indicator", {"#545458", "#1C1C1E"}},
    {"", "QRadioButton::indicator:checked", {"#0A84FF", "#0A84FF"}},
    {"", "QRadioButton::indicator:hover", {"#0A84FF"}},
    {"Combo boxes", "QComboBox", {"#2C2C2E", "#545458", "#EBEBF5"}},
    {"", "QComboBox:hover", {"#636366"}},
    {"", "QComboBox::drop-down", {"#545458"}},
    {"", "QComboBox QAbstractItemView", {"#1C1C1E", "#545458", "#0A84FF", "#FFFFFF", "#EBEBF5"}},
    {"Group boxes", "QGroupBox", {"#545458", "#EBEBF5"}},
    {"", "QGroupBox::title", {"#3A3A3C", "#545458"}},
    {"Lists and Tables", "QListWidget, QTableWidget, QTreeWidget",
     {"#1C1C1E", "#545458", "#EBEBF5", "#0A84FF", "#FFFFFF"}},
    {"", "QListWidget::item:hover, QTableWidget::item:hover", {"#2C2C2E"}},
    {"", "QHeaderView::section", {"#2C2C2E", "#3A3A3C", "#EBEBF5"}},
    {"", "QHeaderView::section:hover", {"#3A3A3C"}},
    {"Scroll bars", "QScrollBar:vertical", {"#1C1C1E", "#3A3A3C"}},
    {"", "QScrollBar::handle:vertical", {"#48484A", "#636366"}},
    {"", "QScrollBar::handle:vertical:hover", {"#545458"}},
    {"", "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", {}},
    {"", "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical", {}},
    {"", "QScrollBar:horizontal", {"#1C1C1E", "#3A3A3C"}},
    {"", "QScrollBar::handle:horizontal", {"#48484A", "#636366"}},
    {"", "QScrollBar::handle:horizontal:hover", {"#545458"}},
    {"", "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal", {}},
    {"", "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal", {}},
    {"Progress bar", "QProgressBar", {"#2C2C2E", "#545458", "#EBEBF5"}},
    {"", "QProgressBar::chunk", {"#0A84FF"}},
    {"Splitter", "QSplitter::handle", {"#3A3A3C", "#545458"}},
    {"", "QSplitter::handle:horizontal", {}},
    {"", "QSplitter::handle:vertical", {}},
    {"", "QSplitter::handle:hover", {"#48484A"}},
    {"Menus", "QMenuBar", {"#2C2C2E", "#3A3A3C"}},
    {"", "QMenuBar::item", {"#EBEBF5"}},
    {"", "QMenuBar::item:selected", {"#3A3A3C"}},
    {"", "QMenu", {"#2C2C2E", "#545458", "#EBEBF5"}},
    {"", "QMenu::item", {}},
    {"", "QMenu::item:selected", {"#3A3A3C"}},
    {"", "QMenu::separator", {"#545458"}},
    {"Status bar", "QStatusBar", {"#2C2C2E", "#3A3A3C", "#EBEBF5"}},
    {"", "QStatusBar::item", {}},
    {"Tool tips", "QToolTip", {"#2C2C2E", "#EBEBF5", "#545458"}},
};

const QRegularExpression anyColour(QStringLiteral("#[0-9A-Fa-f]{6}"));

QByteArray readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Reads a sheet in its exact house layout: blocks separated by one blank
// line, a heading comment first, group comments only directly above a rule,
// each declaration on its own four-space-indented line ending in ";".
Sheet parse(QString text)
{
    Sheet sheet;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QStringList blocks = text.split(QStringLiteral("\n\n"));
    const QRegularExpression groupComment(QStringLiteral("^/\\* --- (\\S.*\\S) --- \\*/$"));
    QString pendingSection;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const QString &block = blocks.at(i);
        const QString where = QStringLiteral("block %1: ").arg(i + 1);
        if (block.isEmpty() || block.startsWith(QLatin1Char('\n')) || block.endsWith(QLatin1Char('\n'))) {
            sheet.error = where + QStringLiteral("blocks must be separated by exactly one blank line");
            return sheet;
        }
        if (i == 0) {
            if (block.contains(QLatin1Char('\n')) || !block.startsWith(QLatin1String("/* "))
                || !block.endsWith(QLatin1String(" */"))) {
                sheet.error = where + QStringLiteral("expected a one-line opening comment");
                return sheet;
            }
            sheet.heading = block;
            continue;
        }
        const QRegularExpressionMatch comment = groupComment.match(block);
        if (comment.hasMatch()) {
            if (!pendingSection.isEmpty()) {
                sheet.error = where + QStringLiteral("group comment without a rule");
                return sheet;
            }
            pendingSection = comment.captured(1);
            continue;
        }
        const QStringList lines = block.split(QLatin1Char('\n'));
        const QString &opening = lines.first();
        if (lines.size() < 3 || !opening.endsWith(QLatin1String(" {")) || opening.size() < 3
            || opening.at(0).isSpace() || opening.at(opening.size() - 3).isSpace()
            || lines.last() != QLatin1String("}")) {
            sheet.error = where + QStringLiteral("malformed rule: ") + opening;
            return sheet;
        }
        Rule rule{pendingSection, opening.chopped(2), {}};
        pendingSection.clear();
        for (qsizetype l = 1; l < lines.size() - 1; ++l) {
            const QString &line = lines.at(l);
            if (!line.startsWith(QLatin1String("    ")) || line.size() < 6 || line.at(4).isSpace()
                || !line.endsWith(QLatin1Char(';')) || line.count(QLatin1Char(';')) != 1
                || line.at(line.size() - 2).isSpace() || !line.contains(QLatin1String(": "))) {
                sheet.error = where + QStringLiteral("malformed declaration: ") + line;
                return sheet;
            }
            rule.declarations.append(line.mid(4).chopped(1));
        }
        sheet.rules.append(rule);
    }
    if (!pendingSection.isEmpty())
        sheet.error = QStringLiteral("group comment at the end of the sheet");
    return sheet;
}

QStringList coloursIn(const QStringList &declarations)
{
    QStringList colours;
    for (const QString &declaration : declarations) {
        for (const QRegularExpressionMatch &match : anyColour.globalMatch(declaration))
            colours.append(match.captured());
    }
    return colours;
}

QString withoutColours(QString declaration)
{
    return declaration.replace(anyColour, QStringLiteral("#COLOUR"));
}

Sheet lightSheet;
Sheet darkSheet;

const Rule *findRule(const Sheet &sheet, const QString &selector)
{
    for (const Rule &rule : sheet.rules) {
        if (rule.selector == selector)
            return &rule;
    }
    return nullptr;
}
} // namespace

void TestStyleSheets::initTestCase()
{
    lightSheet = parse(QString::fromUtf8(readResource(lightPath)));
    darkSheet = parse(QString::fromUtf8(readResource(darkPath)));
    QVERIFY2(lightSheet.error.isEmpty(), qPrintable(lightSheet.error));
    QVERIFY2(darkSheet.error.isEmpty(), qPrintable(darkSheet.error));
    QCOMPARE(lightSheet.rules.size(), expectedRules.size());
    QCOMPARE(darkSheet.rules.size(), expectedRules.size());
    QCOMPARE(expectedRules.size(), 51);
}

void TestStyleSheets::layout_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QByteArray>("ending");
    QTest::addColumn<bool>("upperCaseHex");

    QTest::newRow("light sheet ends with a line feed, lower-case colours")
        << lightPath << "/* style.qss - Vireta uniform cross-platform stylesheet */"
        << QByteArray("}\n") << false;
    QTest::newRow("dark sheet ends at its last brace, upper-case colours")
        << darkPath << "/* style-dark.qss - Vireta dark theme (mirrors style.qss structure) */"
        << QByteArray(";\n}") << true;
}

void TestStyleSheets::layout()
{
    QFETCH(QString, path);
    QFETCH(QString, heading);
    QFETCH(QByteArray, ending);
    QFETCH(bool, upperCaseHex);

    const QByteArray bytes = readResource(path);
    QVERIFY(!bytes.isEmpty());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar byte = uchar(bytes.at(i));
        QVERIFY2(byte == '\n' || (byte >= 0x20 && byte < 0x7f),
                 qPrintable(QStringLiteral("byte %1 at offset %2 is not printable ASCII or LF")
                                .arg(byte).arg(i)));
    }
    QVERIFY(bytes.endsWith(ending));
    QVERIFY(!bytes.endsWith("\n\n"));
    QVERIFY(bytes.startsWith(heading.toLatin1() + "\n\n"));

    // Every "#" must open a six-digit colour in the sheet's own letter case.
    const QRegularExpression ownCase(upperCaseHex ? QStringLiteral("#[0-9A-F]{6}\\b")
                                                  : QStringLiteral("#[0-9a-f]{6}\\b"));
    const QString text = QString::fromLatin1(bytes);
    QCOMPARE(text.count(ownCase), text.count(QLatin1Char('#')));
}

void TestStyleSheets::mirroredRule_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < expectedRules.size(); ++i)
        QTest::addRow("%02d %s", i + 1, expectedRules.at(i).selector) << i;
}

void TestStyleSheets::mirroredRule()
{
    QFETCH(int, index);
    const Expected &expected = expectedRules.at(index);
    const Rule &light = lightSheet.rules.at(index);
    const Rule &dark = darkSheet.rules.at(index);

    QCOMPARE(light.selector, QString::fromLatin1(expected.selector));
    QCOMPARE(dark.selector, light.selector);
    QCOMPARE(light.section, QString::fromLatin1(expected.section));
    QCOMPARE(dark.section, light.section);

    QCOMPARE(dark.declarations.size(), light.declarations.size());
    for (qsizetype d = 0; d < light.declarations.size(); ++d)
        QCOMPARE(withoutColours(dark.declarations.at(d)), withoutColours(light.declarations.at(d)));

    QCOMPARE(coloursIn(dark.declarations), expected.darkColours);
}

void TestStyleSheets::lightColoursAreNeutralGreys()
{
    // The light theme is grey throughout; only the progress chunk is tinted.
    for (const Rule &rule : std::as_const(lightSheet.rules)) {
        for (const QString &colour : coloursIn(rule.declarations)) {
            const bool grey = colour.mid(1, 2) == colour.mid(3, 2) && colour.mid(3, 2) == colour.mid(5, 2);
            const bool chunk = rule.selector == QLatin1String("QProgressBar::chunk") && colour == QLatin1String("#80b0e0");
            QVERIFY2(grey || chunk, qPrintable(rule.selector + QLatin1Char(' ') + colour));
        }
    }
}

void TestStyleSheets::spotValues_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("declaration");

    QTest::newRow("light QWidget font family") << lightPath << "QWidget" << 2 << fontFamily;
    QTest::newRow("dark QWidget font family") << darkPath << "QWidget" << 2 << fontFamily;
    QTest::newRow("light pressed button shifts its padding")
        << lightPath << "QPushButton:pressed" << 2 << "padding: 6px 14px 4px 16px";
    QTest::newRow("light progress chunk is pale blue")
        << lightPath << "QProgressBar::chunk" << 0 << "background-color: #80b0e0";
    QTest::newRow("dark input focus border is accent blue")
        << darkPath << "QLineEdit:focus, QTextEdit:focus, QSpinBox:focus" << 0
        << "border: 1px solid #0A84FF";
    QTest::newRow("dark list selection text is white")
        << darkPath << "QListWidget, QTableWidget, QTreeWidget" << 5 << "selection-color: #FFFFFF";
    QTest::newRow("dark menu bar items stay transparent")
        << darkPath << "QMenuBar::item" << 0 << "background-color: transparent";
    QTest::newRow("light combo drop-down corner radius")
        << lightPath << "QComboBox::drop-down" << 5 << "border-bottom-right-radius: 4px";
}

void TestStyleSheets::spotValues()
{
    QFETCH(QString, path);
    QFETCH(QString, selector);
    QFETCH(int, position);
    QFETCH(QString, declaration);

    const Rule *rule = findRule(path == darkPath ? darkSheet : lightSheet, selector);
    QVERIFY(rule);
    QCOMPARE(rule->declarations.value(position), declaration);
}

void TestStyleSheets::bundleStorage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("compression");

    QTest::newRow("light sheet stored as is") << lightPath << int(QResource::NoCompression);
    QTest::newRow("dark sheet stored as is") << darkPath << int(QResource::NoCompression);
    QTest::newRow("font stored as is") << ":/assets/DejaVuSans.ttf" << int(QResource::NoCompression);
    QTest::newRow("512 icon stored as is") << ":/AppIcon-512.png" << int(QResource::NoCompression);
    QTest::newRow("256 icon stored as is") << ":/AppIcon-256.png" << int(QResource::NoCompression);
}

void TestStyleSheets::bundleStorage()
{
    QFETCH(QString, path);
    QFETCH(int, compression);

    const QResource resource(path);
    QVERIFY(resource.isValid());
    QVERIFY(resource.uncompressedSize() > 0);
    QCOMPARE(int(resource.compressionAlgorithm()), compression);
}

void TestStyleSheets::icon_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("side");

    QTest::newRow("512 px icon") << ":/AppIcon-512.png" << 512;
    QTest::newRow("256 px icon") << ":/AppIcon-256.png" << 256;
}

void TestStyleSheets::icon()
{
    QFETCH(QString, path);
    QFETCH(int, side);

    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(side, side));
    // An 8-bit RGBA PNG decodes to ARGB32; RGB, palette or 16-bit files do not.
    QCOMPARE(reader.imageFormat(), QImage::Format_ARGB32);

    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    // A transparent margin around an opaque rounded square.
    for (const QPoint corner : {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1),
                                QPoint(side - 1, side - 1), QPoint(side / 2, 0)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    QCOMPARE(qAlpha(image.pixel(side / 2, side / 2)), 255);
    QCOMPARE(qAlpha(image.pixel(side / 2, side / 8)), 255);
}

void TestStyleSheets::iconsShareArtwork()
{
    const QImage large = QImage(QStringLiteral(":/AppIcon-512.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage small = QImage(QStringLiteral(":/AppIcon-256.png")).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!large.isNull() && !small.isNull());
    const QImage reduced = large.scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // Rendered separately, the two sizes differ only by resampling.
    qint64 difference = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QRgb a = small.pixel(x, y);
            const QRgb b = reduced.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b))
                + qAbs(qBlue(a) - qBlue(b)) + qAbs(qAlpha(a) - qAlpha(b));
        }
    }
    const double meanPerChannel = double(difference) / (small.width() * small.height() * 4);
    QVERIFY2(meanPerChannel < 3.0, qPrintable(QString::number(meanPerChannel)));
}

void TestStyleSheets::bundledFont()
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/DejaVuSans.ttf"));
    QVERIFY(id != -1);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id).value(0), QStringLiteral("DejaVu Sans"));
    QVERIFY(QFontDatabase::styles(QStringLiteral("DejaVu Sans")).contains(QStringLiteral("Book")));
    QVERIFY(QFontDatabase::removeApplicationFont(id));
}

QTEST_MAIN(TestStyleSheets)
#include "tst_stylesheets.moc"
