/*
 * Maps what a sealing or opening came to onto the Russian text shown to the user. outcomeText
 * gives a fixed text for an outcome; describeWriters builds a fuller one for a file that other
 * programs hold open, and falls back to the fixed one when its list is empty. Most refusals pass
 * through unchanged, which appends that the file is as it was, so a text for a replaced file must
 * not.
 */
#include "words/OutcomeWords.h"

#include "words/Phrases.h"

namespace kolvex::words {
namespace {

// What would be lost if the work went ahead, and what to do.
std::string lostWrites(bool several) {
    // Starts with a comma because it continues the caller's sentence. The pronouns and verbs
    // follow the number of programs: "она" for one, "они" for several.
    return several ? ", и то, что они запишут в него после работы Kolvex, пропало бы. Закройте их "
                     "и попробуйте снова."
                   : ", и то, что она запишет в него после работы Kolvex, пропало бы. Закройте её "
                     "и попробуйте снова.";
}

} // namespace

std::string outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
    case Outcome::Cancelled:
        return {};
    // The file has been replaced here and in DoneAccessNotKept, so neither text goes through
    // unchanged, which would say the opposite.
    case Outcome::DoneNotDurable:
        return "Файл заменён, но система не подтвердила, что изменения уже сохранены на диске.";
    case Outcome::WrongPassword:
        return "Извините, пароль не правильный!";
    case Outcome::Damaged:
        return unchanged("Файл повреждён: после заголовка в нём не закодированный текст, "
                         "декодировать его нельзя.");
    // The 24 is written into the sentence rather than taken from a constant, so a change of the
    // header's length has to be made here too.
    case Outcome::HeaderCut:
        return unchanged("Файл повреждён: он обрезан, его первая строка короче заголовка "
                         "(24 знаков), декодировать его нельзя.");
    case Outcome::HeaderUnended:
        return unchanged("Файл повреждён: он обрезан сразу после заголовка, за заголовком нет "
                         "конца строки, декодировать его нельзя.");
    case Outcome::PasswordNotEncodable:
        return unchanged("В пароле есть недопустимый символ. В пароле можно использовать русские и "
                         "латинские буквы, цифры и обычные знаки (пробел, знаки препинания, "
                         "скобки, математические знаки).");
    case Outcome::NotWritable:
        return unchanged("Файл или папка, в которой он находится, доступны только для чтения.");
    case Outcome::HardLinked:
        return unchanged("У файла есть другие имена (жёсткие ссылки): под ними осталось бы "
                         "прежнее содержимое.");
    case Outcome::NoSpace:
        return unchanged("Недостаточно свободного места на диске для нового содержимого файла.");
    case Outcome::DoneAccessNotKept:
        return "Файл заменён, но прежние права доступа к нему вернуть не удалось: сейчас он "
               "доступен только своему владельцу.";
    case Outcome::Busy:
        return unchanged("Файл занят: с ним уже работает другая программа или другое окно "
                         "Kolvex. Попробуйте позже.");
    // Worded for one program, as the outcome alone does not tell how many hold the file;
    // describeWriters gives the version with names and number.
    case Outcome::OpenForWriting:
        return unchanged("Файл занят: другая программа держит его открытым для записи" +
                         lostWrites(false));
    case Outcome::NotOnDisk:
        return unchanged("Это не файл на диске, а сведения, которые система составляет при "
                         "чтении (как в /proc и /sys): его размер не говорит, сколько в нём "
                         "данных, поэтому кодировать и декодировать его нельзя.");
    case Outcome::ProtectedFolder:
        return unchanged("Папка, в которой находится файл, защищена: заменять в ней чужие файлы "
                         "может только владелец файла или папки.");
    case Outcome::AlreadySealed:
        return unchanged("Файл уже закодирован: его закодировали, пока окно было открыто.");
    // Not passed through unchanged: the file did change, though not by Kolvex, so the text says
    // only that Kolvex altered nothing in it.
    case Outcome::Changed:
        return "Файл изменила другая программа, пока Kolvex работал с ним; Kolvex в нём ничего "
               "не изменил.";
    case Outcome::OutOfMemory:
        return unchanged("Недостаточно памяти для этой работы.");
    }
    return {};
}

std::string describeWriters(const std::vector<FileWriter>& writers) {
    if (writers.empty()) {
        return outcomeText(Outcome::OpenForWriting);
    }
    std::string named;
    for (const FileWriter& writer : writers) {
        named += named.empty() ? "" : ", ";
        // A writer without a program name is told by its number alone. With "editor" as process 12
        // and a nameless process 40, the list reads "«editor» (процесс 12), (процесс 40)".
        named += (writer.program.empty() ? std::string() : "«" + writer.program + "» ") +
                 "(процесс " + std::to_string(writer.pid) + ")";
    }
    return unchanged(std::string("Файл занят: его держит открытым для записи ") +
                     (writers.size() == 1 ? "программа " : "программы ") + named +
                     lostWrites(writers.size() > 1));
}

std::string fileStep(bool sealing, const std::string& name) {
    return std::string(sealing ? "Кодирование" : "Декодирование") + " файла " + quoted(name);
}

std::string workLabel(bool sealing, const std::string& name) {
    return fileStep(sealing, name) + "…";
}

bool outcomeTitled(Outcome outcome) {
    return outcome != Outcome::WrongPassword;
}

} // namespace kolvex::words
