#include "words/CliWords.h"

#include "words/FailureWords.h"
#include "words/Phrases.h"
#include "words/SystemReason.h"

namespace kolvex::words {
namespace {

// "из 1 файла", "из 2 файлов", "из 5 файлов".
constexpr NounForms kOfFiles{"файла", "файлов", "файлов"};

std::string aboutFile(const std::string& path, const std::string& text) {
    return "Файл " + quoted(path) + text;
}

} // namespace

const char* const kCliUsage =
    "Использование: kolvex-cli [--password-file ФАЙЛ | --password-fd N] seal|open|status ФАЙЛ...\n"
    "               kolvex-cli [--password-file ФАЙЛ | --password-fd N] -r seal|open|status "
    "ПАПКА...\n"
    "  seal     закодировать файлы паролем (пароль спрашивается дважды)\n"
    "  open     декодировать закодированные файлы\n"
    "  status   сказать о каждом файле, закодирован ли он\n"
    "  -r, --recursive  все обычные файлы в папках и их подпапках; при кодировании\n"
    "                   закодированные пропускаются, при декодировании — незакодированные\n"
    "Пароль спрашивается на терминале без отображения, если не указан\n"
    "  --password-file ФАЙЛ  пароль — первая строка файла\n"
    "  --password-fd N       пароль — первая строка, прочитанная из дескриптора N\n"
    "Коды завершения перечислены в kolvex-cli(1).\n";

std::string unknownOption(const std::string& option) {
    return "неизвестный параметр " + quoted(option);
}

std::string valueMissing(const std::string& option) {
    return "после " + option + " нужно значение";
}

std::string notADescriptor(const std::string& value) {
    return quoted(value) + " — не номер дескриптора";
}

std::string unknownCommand(const std::string& command) {
    return "неизвестная команда " + quoted(command);
}

std::string fromFile(const std::string& path) {
    return "файла " + quoted(path);
}

std::string fromDescriptor(int fd) {
    return "дескриптора " + std::to_string(fd);
}

std::string passwordUnreadable(const std::string& from, int error) {
    return "Не удалось прочитать пароль из " + from + ": " + systemReason(error) + ".";
}

std::string notFound(const std::string& path) {
    return aboutFile(path, std::string(" ") + kNotFound);
}

std::string alreadySealed(const std::string& path) {
    return aboutFile(path, " уже закодирован.");
}

std::string notSealed(const std::string& path) {
    return aboutFile(path, " не закодирован: декодировать нечего.");
}

std::string skipped(const std::string& path, bool sealed) {
    return aboutFile(path,
                     sealed ? " пропущен: он уже закодирован." : " пропущен: он не закодирован.");
}

std::string interruptedWork(const std::string& path) {
    return "Работа прервана: файл " + quoted(path) + " не изменён.";
}

std::string failedOtherwise(const std::string& what) {
    return "Не удалось обработать файл: " + what + ".";
}

std::string statusAnswer(const std::string& path, bool sealed) {
    return path + (sealed ? ": закодирован" : ": не закодирован");
}

std::string batchLine(bool sealing, std::size_t done, std::size_t count, int percent) {
    return std::string(sealing ? "Кодирование: " : "Декодирование: ") +
           outOf(groupedDigits(done), counted(count, kOfFiles)) + ", " + std::to_string(percent) +
           "%";
}

} // namespace kolvex::words
