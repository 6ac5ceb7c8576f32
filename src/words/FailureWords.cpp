#include "words/FailureWords.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kolvex::words {
namespace {

using Step = FileError::Step;

// What failed, before the file's path and after it.
struct StepText {
    const char* before;
    const char* after;
};

StepText stepText(Step step) {
    switch (step) {
    case Step::Resolve:
        return {"Не удалось найти файл «", "» по указанному пути"};
    case Step::Open:
        return {"Не удалось открыть файл «", "»"};
    case Step::Status:
        return {"Не удалось проверить файл «", "» или папку, в которой он находится"};
    case Step::Lock:
        return {"Не удалось заблокировать файл «", "» на время работы"};
    case Step::Read:
        return {"Не удалось прочитать файл «", "»"};
    case Step::Create:
        return {"Не удалось создать новый файл рядом с файлом «", "»"};
    case Step::Write:
        return {"Не удалось записать новое содержимое файла «", "»"};
    case Step::Sync:
        return {"Не удалось сохранить на диск новое содержимое файла «", "»"};
    case Step::Close:
        return {"Не удалось сохранить новое содержимое файла «", "» при закрытии"};
    case Step::Owner:
        return {"Не удалось передать новому файлу владельца и группу файла «", "»"};
    case Step::Attributes:
        return {"Не удалось передать новому файлу расширенные атрибуты файла «", "»"};
    case Step::Link:
        return {"Не удалось дать имя новому файлу рядом с файлом «", "»"};
    case Step::Rename:
        return {"Не удалось заменить файл «", "» новым"};
    case Step::Remove:
        return {"Не удалось удалить новый файл, записанный рядом с файлом «", "»"};
    case Step::RemoveFormer:
        return {"Файл «", "» заменён, но не удалось удалить его прежнее содержимое"};
    case Step::Restore:
        return {"Файл «", "» изменила другая программа, пока Kolvex работал с ним, и вернуть её "
                          "версию на место не удалось"};
    }
    return {"Не удалось обработать файл «", "»"};
}

} // namespace

std::string groupedDigits(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += "\u00a0";
        }
        grouped += digits[i];
    }
    return grouped;
}

namespace {

std::string quoted(const std::string& path) {
    return "«" + path + "»";
}

} // namespace

std::string systemReason(int error) {
    switch (error) {
    case ENOENT:
        return "файл или папка не найдены";
    case EACCES:
    case EPERM:
        return "нет доступа";
    case ENOSPC:
    case EDQUOT:
        return "нет места на диске";
    case EROFS:
        return "диск доступен только для чтения";
    case EISDIR:
        return "это папка, а не файл";
    case ENOTDIR:
        return "часть пути не является папкой";
    case EINVAL:
        return "это не обычный файл";
    case EIO:
        return "ошибка ввода-вывода";
    case EBUSY:
    case ETXTBSY:
        return "файл занят";
    case ENAMETOOLONG:
        return "слишком длинное имя";
    case ELOOP:
        return "слишком много символических ссылок";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case ENOMEM:
        return "недостаточно памяти";
    case EFBIG:
        return "файл слишком велик";
    case ESTALE:
        return "файл изменён другой программой, пока его читали";
    default: {
        // No Russian wording: the system's own text, never another cause.
        char reason[256];
        return strerror_r(error, reason, sizeof reason);
    }
    }
}

std::string pathAsItIs(const std::string& path) {
    return path;
}

std::string describeFailure(const FileError& failure, const ShowPath& show) {
    const StepText step = stepText(failure.step());
    return step.before + show(failure.path()) + step.after + ": " + systemReason(failure.error()) +
           ".";
}

std::string describeOperationFailure(const FileError& failure, const ShowPath& show) {
    std::string text = describeFailure(failure, show);
    if (failure.step() == Step::RemoveFormer) {
        return text + " Оно осталось в файле " + quoted(show(failure.leftBehind())) +
               ": удалите его.";
    }
    if (failure.step() == Step::Restore) {
        return text +
               " Сейчас в файле его новое содержимое, а версия другой программы "
               "сохранена в файле " +
               quoted(show(failure.leftBehind())) + ".";
    }
    if (failure.step() == Step::Remove) {
        text += " Он остался под именем " + quoted(show(failure.leftBehind())) + ": удалите его.";
    } else if (!failure.leftBehind().empty()) {
        text += " Новый файл удалить не удалось: он остался под именем " +
                quoted(show(failure.leftBehind())) + ", удалите его.";
    }
    return text + " Файл не изменён.";
}

std::string describeLeftovers(const std::vector<Leftover>& leftovers, const ShowPath& show) {
    std::string text;
    for (const Leftover& leftover : leftovers) {
        const std::string holds = (leftover.sealed ? "в нём закодированный текст, "
                                                   : "в нём незакодированное содержимое, ") +
                                  groupedDigits(leftover.size) + " байт";
        text += text.empty() ? "" : "\n\n";
        text += leftover.removed
                    ? "Рядом с файлом оставался файл " + quoted(show(leftover.path)) +
                          " от прерванной работы Kolvex (" + holds +
                          "). Он удалён: всё его содержимое есть в самом файле."
                    : "Рядом с файлом лежит файл " + quoted(show(leftover.path)) + " (" + holds +
                          "), который мог остаться от прерванной работы Kolvex, но его содержимого "
                          "нет в самом файле. Kolvex его не удалял: проверьте его и удалите, если "
                          "он не нужен.";
    }
    return text;
}

std::string describeStartFailure(int error) {
    return "Не удалось начать работу: " + systemReason(error) + ". Файл не изменён.";
}

} // namespace kolvex::words
