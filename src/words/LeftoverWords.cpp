#include "words/LeftoverWords.h"

#include "words/Phrases.h"

#include <cerrno>
#include <cstddef>

namespace kolvex::words {
namespace {

using Fate = Leftover::Fate;

// At most this many of those not checked are named; the rest are counted.
constexpr std::size_t kNotCheckedNamed = 10;

constexpr const char* kCheckIt =
    " Kolvex его не удалял: проверьте его и удалите, если он не нужен.";

// "(в нём незакодированное содержимое, 13 байт)", or its size alone where it was not read.
std::string holds(const Leftover& leftover) {
    const std::string size = counted(leftover.size, kBytes);
    if (!leftover.read) {
        return "(" + size + ")";
    }
    return std::string(leftover.sealed ? "(в нём закодированный текст, "
                                       : "(в нём незакодированное содержимое, ") +
           size + ")";
}

// Why a file the user may not change could not be removed, in the words a user knows.
std::string whyNotRemoved(int error) {
    switch (error) {
    case EPERM:
        return "удалять файлы в этой папке может только их владелец или владелец папки";
    case EACCES:
        return "нет права изменять папку, в которой он лежит";
    case EROFS:
        return "папка доступна только для чтения";
    default:
        return systemReason(error);
    }
}

std::string describe(const Leftover& leftover, const ShowPath& show) {
    const std::string name = quoted(show(leftover.path));
    switch (leftover.fate) {
    case Fate::Removed:
        return "Рядом с файлом оставался файл " + name + " от прерванной работы Kolvex " +
               holds(leftover) + ". Он удалён: всё его содержимое есть в самом файле.";
    case Fate::NotRemoved:
        return "Рядом с файлом остался файл " + name + " от прерванной работы Kolvex " +
               holds(leftover) +
               ". Всё его содержимое есть в самом файле, но удалить его не удалось: " +
               whyNotRemoved(leftover.error) +
               ". Он не нужен: его может удалить тот, у кого есть на это право.";
    case Fate::Unique:
        return "Рядом с файлом лежит файл " + name + " " + holds(leftover) +
               ", который мог остаться от прерванной работы Kolvex, но его содержимого нет в "
               "самом файле." +
               kCheckIt;
    case Fate::Changed:
        return "Рядом с файлом лежит файл " + name + " " + holds(leftover) +
               ", который мог остаться от прерванной работы Kolvex, но другая программа меняла "
               "его, пока Kolvex сравнивал его с файлом." +
               kCheckIt;
    case Fate::NameTaken:
        return "Рядом с файлом лежал файл от прерванной работы Kolvex, но, пока Kolvex удалял его, "
               "его имя заняла другая программа своим файлом. Тот файл оставлен: " +
               name + ".";
    case Fate::OtherOwner:
        return "Рядом с файлом лежит файл " + name + " " + holds(leftover) +
               " под именем, которое даёт Kolvex, но он принадлежит другому пользователю, поэтому "
               "не мог остаться от работы Kolvex с этим файлом. Kolvex его не открывал и не "
               "удалял.";
    case Fate::Unreadable:
        return "Рядом с файлом лежит файл " + name + " " + holds(leftover) +
               ", который мог остаться от прерванной работы Kolvex, но прочитать его не удалось: " +
               systemReason(leftover.error) + "." + kCheckIt;
    case Fate::NotChecked:
        break;
    }
    return {};
}

std::string describeNotChecked(const std::vector<const Leftover*>& notChecked,
                               const ShowPath& show) {
    std::string names;
    for (std::size_t i = 0; i < notChecked.size() && i < kNotCheckedNamed; ++i) {
        names += (i == 0 ? "" : ", ") + quoted(show(notChecked[i]->path));
    }
    if (notChecked.size() > kNotCheckedNamed) {
        names += " и ещё " + counted(notChecked.size() - kNotCheckedNamed, kFiles);
    }
    return "Рядом с файлом ещё " + counted(notChecked.size(), kFiles) +
           " под именами, которые даёт Kolvex. За один раз Kolvex сравнивает с файлом не больше " +
           std::to_string(kLeftoversComparedPerLook) +
           " таких файлов, поэтому эти он не проверял и не удалял: " + names + ".";
}

} // namespace

std::string describeLeftovers(const std::vector<Leftover>& leftovers, const ShowPath& show) {
    std::string text;
    std::vector<const Leftover*> notChecked;
    for (const Leftover& leftover : leftovers) {
        if (leftover.fate == Fate::NotChecked) {
            notChecked.push_back(&leftover);
            continue;
        }
        text += (text.empty() ? "" : "\n\n") + describe(leftover, show);
    }
    if (!notChecked.empty()) {
        text += (text.empty() ? "" : "\n\n") + describeNotChecked(notChecked, show);
    }
    return text;
}

} // namespace kolvex::words
