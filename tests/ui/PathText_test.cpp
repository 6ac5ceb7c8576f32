/*
 * Checks that a path's raw bytes become readable text and that this text turns back into exactly
 * the same bytes. Each table row feeds both directions, so an escape that loses or confuses bytes
 * fails the second comparison.
 */
#include "ui/PathText.h"

#include <QtTest>
#include <string>

using kolvex::ui::pathBytes;
using kolvex::ui::shownPath;

class PathTextTest : public QObject {
    Q_OBJECT

private slots:
    void shownAndBack_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTF-8") << QByteArray("/tmp/Мой файл.txt")
                               << QStringLiteral("/tmp/Мой файл.txt");
        QTest::newRow("Windows-1251") << QByteArray("/tmp/\xf2\xe5\xf1\xf2.txt")
                                      << QStringLiteral("/tmp/\\xF2\\xE5\\xF1\\xF2.txt");
        // E2 A5 starts a three-byte sequence, but E1 cannot continue it, so A5 is escaped too.
        QTest::newRow("CP866") << QByteArray("\xe2\xa5\xe1\xe2")
                               << QStringLiteral("\\xE2\\xA5\\xE1\\xE2");
        QTest::newRow("a sequence cut short") << QByteArray("a\xd0") << QStringLiteral("a\\xD0");
        // C0 AF would be an overlong "/", and ED A0 80 would be the surrogate U+D800; strict UTF-8
        // has neither.
        QTest::newRow("overlong and surrogate forms")
            << QByteArray("\xc0\xaf\xed\xa0\x80") << QStringLiteral("\\xC0\\xAF\\xED\\xA0\\x80");
        // These bytes would decode to U+110000, one past the last code point.
        QTest::newRow("outside Unicode")
            << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\\xF4\\x90\\x80\\x80");
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << QStringLiteral("😀");
        QTest::newRow("a backslash that reads as an escape")
            << QByteArray("a\\xF2") << QStringLiteral("a\\x5CxF2");
        QTest::newRow("a newline and a tab")
            << QByteArray("one\ntwo\tthree\x7f") << QStringLiteral("one\\x0Atwo\\x09three\\x7F");
        QTest::newRow("a backslash before a control's escape")
            << QByteArray("a\\x0A") << QStringLiteral("a\\x5Cx0A");
        // \x41 names a printable ASCII byte, which is shown as itself, so this backslash needs no
        // \x5C and must come back unchanged.
        QTest::newRow("backslashes that do not")
            << QByteArray("a\\x41\\b\\") << QStringLiteral("a\\x41\\b\\");
    }

    void shownAndBack() {
        QFETCH(QByteArray, path);
        QFETCH(QString, shown);
        QCOMPARE(shownPath(path.toStdString()), shown);
        QCOMPARE(QByteArray::fromStdString(pathBytes(shown)), path);
    }
};

QTEST_MAIN(PathTextTest)
#include "PathText_test.moc"
