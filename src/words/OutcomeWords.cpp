/*
 * Maps the outcome of a sealing or opening to the message shown for it, and tells whether that
 * message takes the common title. An empty text means there is nothing to show, so callers need to
 * test for it before they open a message.
 */
#include "words/OutcomeWords.h"

namespace kolvex::words {
namespace {

// Appends a further sentence, so text must end with its own full stop. Use it only for outcomes
// that leave the file as it was.
std::string unchanged(const char* text) {
    return std::string(text) + " Файл не изменён.";
}

} // namespace

std::string outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
    case Outcome::Cancelled:
        return {};
    case Outcome::DoneNotDurable:
        return "Файл заменён, но система не подтвердила, что изменения уже сохранены на диске.";
    case Outcome::WrongPassword:
        return "Извините, пароль не правильный!";
    case Outcome::Damaged:
        return unchanged("Файл повреждён: после заголовка в нём не закодированный текст, "
                         "декодировать его нельзя.");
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
    // The replacement did take place here, as with DoneNotDurable, so neither message may go
    // through unchanged().
    case Outcome::DoneAccessNotKept:
        return "Файл заменён, но прежние права доступа к нему вернуть не удалось: сейчас он "
               "доступен только своему владельцу.";
    case Outcome::Busy:
        return unchanged("Файл занят: с ним уже работает другая программа или другое окно "
                         "Kolvex. Попробуйте позже.");
    case Outcome::ProtectedFolder:
        return unchanged("Папка, в которой находится файл, защищена: заменять в ней чужие файлы "
                         "может только владелец файла или папки.");
    case Outcome::AlreadySealed:
        return unchanged("Файл уже зашифрован: его зашифровали, пока окно было открыто.");
    // Not through unchanged() either: Kolvex altered nothing, but the other program did, so "Файл
    // не изменён" would be false.
    case Outcome::Changed:
        return "Файл изменила другая программа, пока Kolvex работал с ним; Kolvex в нём ничего "
               "не изменил.";
    case Outcome::OutOfMemory:
        return unchanged("Недостаточно памяти для этой работы.");
    }
    // A value without a case ends here and gives the same empty text as Done, so a new outcome
    // needs its own case or the user is told nothing.
    return {};
}

// True for Done and Cancelled as well, though they have no text, so this does not tell whether
// there is a message.
bool outcomeTitled(Outcome outcome) {
    return outcome != Outcome::WrongPassword;
}

} // namespace kolvex::words
