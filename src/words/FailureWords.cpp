#include "words/FailureWords.h"

#include "words/Phrases.h"

#include <cerrno>
#include <cstdint>

namespace kolvex::words {
namespace {

using Step = FileError::Step;

// What failed, before the file's path and after it.
struct StepText {
    // Both halves carry the guillemets, so the path goes between them with nothing added.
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
    // Reached only by a value that has no case above. Without a default in the switch, compilers
    // can warn when a new Step lacks its wording.
    return {"Не удалось обработать файл «", "»"};
}

} // namespace

std::string pathAsItIs(const std::string& path) {
    return path;
}

// show must hold a callable, since calling an empty std::function throws std::bad_function_call.
std::string describeFailure(const FileError& failure, const ShowPath& show) {
    const StepText step = stepText(failure.step());
    return step.before + show(failure.path()) + step.after + ": " + systemReason(failure.error()) +
           ".";
}

std::string describeUnclassified(const std::string& path, const Classification& found,
                                 const ShowPath& show) {
    const Step step = found.kind == FileKind::Unreadable ? Step::Open : Step::Resolve;
    return describeFailure(FileError(step, path, found.error), show);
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
    return unchanged(text);
}

std::string describeUnreadableFolder(const std::string& path, int error) {
    return "Не удалось прочитать папку " + quoted(path) + ": " + systemReason(error) +
           ". Её файлы не тронуты.";
}

std::string describeViewNotStarted() {
    return "Не удалось открыть просмотр: " + systemReason(EAGAIN) + ".";
}

std::string describeFolderNotListed(const std::string& path, int error, const ShowPath& show) {
    return "Не удалось открыть папку " + quoted(show(path)) + ": " + systemReason(error) + ".";
}

std::string describeFolderGone(const std::string& gone, const std::string& shown,
                               const ShowPath& show) {
    return "Папки " + quoted(show(gone)) +
           " больше нет. Показана ближайшая папка, которая есть: " + quoted(show(shown)) + ".";
}

std::string describeStartFailure(int error) {
    return unchanged("Не удалось начать работу: " + systemReason(error) + ".");
}

} // namespace kolvex::words
