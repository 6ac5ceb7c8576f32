/*
 * Checks the Russian sentences that describeOperationFailure builds from a FileError: the step
 * that failed, the path, the reason for the error code and, where one is set, the name of a file
 * left beside the target. The first test runs through a table of steps and looks at parts of each
 * sentence; the second compares three whole sentences word for word. No window is involved, so the
 * tests run without a GUI application.
 */
#include "files/FileError.h"
#include "ui/FailureText.h"

#include <QSet>
#include <QtTest>
#include <cerrno>

using kolvex::FileError;
using Step = FileError::Step;

class FailureTextTest : public QObject {
    Q_OBJECT

private slots:
    void eachStepSaysWhatFailed();
    void aFileLeftBesideIsNamed();
};

// Every step that can fail has words of its own, names the file and gives the reason; all but
// the two after which the file holds its new content say that it is unchanged.
void FailureTextTest::eachStepSaysWhatFailed() {
    const Step steps[] = {Step::Resolve, Step::Open,         Step::Status, Step::Lock,
                          Step::Read,    Step::Create,       Step::Write,  Step::Sync,
                          Step::Owner,   Step::Attributes,   Step::Link,   Step::Rename,
                          Step::Remove,  Step::RemoveFormer, Step::Restore};
    QSet<QString> texts;
    for (const Step step : steps) {
        const QString text =
            kolvex::ui::describeOperationFailure(FileError(step, "/папка/f", ENOSPC));
        // The path has Cyrillic letters, so this also covers turning the bytes of a path into
        // text.
        QVERIFY2(text.contains(QStringLiteral("«/папка/f»")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(": нет места на диске.")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("обработать")), qPrintable(text));
        // Both sides are booleans, so after RemoveFormer and Restore the ending must be absent,
        // not merely allowed to be.
        QCOMPARE(text.endsWith(QStringLiteral(" Файл не изменён.")),
                 step != Step::RemoveFormer && step != Step::Restore);
        texts.insert(text);
    }
    // The path and the error code are the same for each step, so two steps with the same wording
    // give equal strings. The set keeps those once, and its size falls short of the table's
    // length.
    QCOMPARE(texts.size(), qsizetype(std::size(steps)));
}

void FailureTextTest::aFileLeftBesideIsNamed() {
    FileError failure(Step::Write, "/d/f", ENOSPC);
    failure.setLeftBehind("/d/.f.kolvex-AbCdEf");
    QCOMPARE(kolvex::ui::describeOperationFailure(failure),
             QStringLiteral("Не удалось записать новое содержимое файла «/d/f»: нет места на "
                            "диске. Новый файл удалить не удалось: он остался под именем "
                            "«/d/.f.kolvex-AbCdEf», удалите его. Файл не изменён."));
    FileError former(Step::RemoveFormer, "/d/f", EACCES);
    former.setLeftBehind("/d/.f.kolvex-AbCdEf");
    QCOMPARE(kolvex::ui::describeOperationFailure(former),
             QStringLiteral("Файл «/d/f» заменён, но не удалось удалить его прежнее содержимое: "
                            "нет доступа. Оно осталось в файле «/d/.f.kolvex-AbCdEf»: удалите "
                            "его."));
    // Their version is kept, not offered for removal.
    FileError restore(Step::Restore, "/d/f", EIO);
    restore.setLeftBehind("/d/.f.kolvex-AbCdEf");
    QCOMPARE(kolvex::ui::describeOperationFailure(restore),
             QStringLiteral("Файл «/d/f» изменила другая программа, пока Kolvex работал с ним, и "
                            "вернуть её версию на место не удалось: ошибка ввода-вывода. Сейчас в "
                            "файле его новое содержимое, а версия другой программы сохранена в "
                            "файле «/d/.f.kolvex-AbCdEf»."));
}

QTEST_GUILESS_MAIN(FailureTextTest)
#include "FailureText_test.moc"
