/*
 * Turns the list of files an interrupted run may have left beside a file into two Russian texts, a
 * summary and a list of names. describeLeftovers walks the fates in the fixed order of kFates and
 * picks out the leftovers that had each one, so both texts run in the same order. A fate's summary
 * line comes from summaryLine, which words it by the count, while a line in the names joins path,
 * size and fate through holds and fateOf. The functions keep no state between calls.
 */
#include "words/LeftoverWords.h"

#include "words/Phrases.h"

#include <array>
#include <cerrno>
#include <cstddef>

namespace kolvex::words {
namespace {

using Fate = Leftover::Fate;

// The fates in the order the summary tells them.
constexpr std::array kFates{Fate::Unique,    Fate::Changed,    Fate::Unreadable, Fate::NotRemoved,
                            Fate::NameTaken, Fate::OtherOwner, Fate::NotChecked, Fate::Removed};

// A summary line after the count of files: for one of them (after 1, 21 ...) and for several.
struct SummaryLine {
    // Both texts begin with a space, as summaryLine puts them straight after the counted noun.
    const char* one;
    const char* several;
};

// Gives both number forms at once, since Russian changes verbs and pronouns with the count;
// summaryLine picks one. The switch has no default, so a compiler that warns of unhandled enum
// values points at a fate added later.
SummaryLine summaryOf(Fate fate) {
    switch (fate) {
    case Fate::Removed:
        return {" от прерванной работы Kolvex удалён: всё его содержимое есть в самом файле.",
                " от прерванной работы Kolvex удалены: всё их содержимое есть в самом файле."};
    case Fate::NotRemoved:
        return {" от прерванной работы Kolvex не удалось удалить, хотя всё его содержимое есть в "
                "самом файле: он не нужен, его может удалить тот, у кого есть на это право.",
                " от прерванной работы Kolvex не удалось удалить, хотя всё их содержимое есть в "
                "самом файле: они не нужны, их может удалить тот, у кого есть на это право."};
    case Fate::Unique:
        return {" мог остаться от прерванной работы Kolvex, но его содержимого нет в самом "
                "файле. Kolvex его не удалял: проверьте его и удалите, если он не нужен.",
                " могли остаться от прерванной работы Kolvex, но их содержимого нет в самом "
                "файле. Kolvex их не удалял: проверьте их и удалите, если они не нужны."};
    case Fate::Changed:
        return {" мог остаться от прерванной работы Kolvex, но другая программа меняла его, пока "
                "Kolvex сравнивал его с файлом. Kolvex его не удалял: проверьте его и удалите, "
                "если он не нужен.",
                " могли остаться от прерванной работы Kolvex, но другая программа меняла их, пока "
                "Kolvex сравнивал их с файлом. Kolvex их не удалял: проверьте их и удалите, если "
                "они не нужны."};
    case Fate::NameTaken:
        return {" от прерванной работы Kolvex не удалён: пока Kolvex удалял его, его имя заняла "
                "другая программа своим файлом, и тот файл оставлен.",
                " от прерванной работы Kolvex не удалены: пока Kolvex удалял их, их имена заняла "
                "другая программа своими файлами, и те файлы оставлены."};
    case Fate::OtherOwner:
        return {" под именем, которое даёт Kolvex, принадлежит другому пользователю, поэтому не "
                "мог остаться от работы Kolvex с этим файлом. Kolvex его не открывал и не удалял.",
                " под именами, которые даёт Kolvex, принадлежат другим пользователям, поэтому не "
                "могли остаться от работы Kolvex с этим файлом. Kolvex их не открывал и не "
                "удалял."};
    case Fate::Unreadable:
        return {" мог остаться от прерванной работы Kolvex, но прочитать его не удалось. Kolvex "
                "его не удалял: проверьте его и удалите, если он не нужен.",
                " могли остаться от прерванной работы Kolvex, но прочитать их не удалось. Kolvex "
                "их не удалял: проверьте их и удалите, если они не нужны."};
    // This line opens differently and states the limit on comparisons, so summaryLine builds it
    // before it would call summaryOf.
    case Fate::NotChecked:
        break;
    }
    return {"", ""}; // not checked: summaryLine tells it
}

// "(в нём незакодированное содержимое, 13 байт)", or its size alone where it was not read.
std::string holds(const Leftover& leftover) {
    const std::string size = counted(leftover.size, kBytes);
    // sealed is looked at only when the file was read; otherwise a file of 13 bytes gives just
    // "(13 байт)".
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
    // Removing a file gives this in a sticky folder such as /tmp, where write access to the folder
    // is not enough.
    case EPERM:
        return "удалять файлы в этой папке может только их владелец или владелец папки";
    // Removing a name changes the folder, so the folder's permissions count here, not the file's.
    case EACCES:
        return "нет права изменять папку, в которой он лежит";
    case EROFS:
        return "папка доступна только для чтения";
    default:
        return systemReason(error);
    }
}

// What became of one leftover, after its name and size.
std::string fateOf(const Leftover& leftover) {
    // The words follow a colon and get their full stop from describeLeftovers, so none of them
    // ends with one. Only NotRemoved and Unreadable use leftover.error.
    switch (leftover.fate) {
    case Fate::Removed:
        return "удалён";
    case Fate::NotRemoved:
        return "не удалён: " + whyNotRemoved(leftover.error);
    case Fate::Unique:
        return "оставлен: его содержимого нет в самом файле";
    case Fate::Changed:
        return "оставлен: его меняла другая программа";
    case Fate::NameTaken:
        return "файл другой программы под освободившимся именем, оставлен";
    case Fate::OtherOwner:
        return "другого пользователя, не открывался";
    case Fate::Unreadable:
        return "оставлен: " + systemReason(leftover.error);
    case Fate::NotChecked:
        return "не проверялся";
    }
    return {};
}

std::string summaryLine(Fate fate, std::size_t count) {
    const std::string files = counted(count, kFiles);
    // Numbers ending in 1 but not in 11 take the singular, the same rule by which counted picks
    // its first form: 21 gives "21 файл" and the singular text, 11 and 111 the plural. The two
    // rules must stay alike, or noun and verb would disagree.
    const bool one = count % 10 == 1 && count % 100 != 11;
    if (fate == Fate::NotChecked) {
        return "Ещё " + files +
               (one ? " под именем, которое даёт Kolvex, не проверен"
                    : " под именами, которые даёт Kolvex, не проверены") +
               ": за один раз Kolvex сравнивает с файлом не больше " +
               std::to_string(kLeftoversComparedPerLook) + " таких файлов. Kolvex " +
               (one ? "его" : "их") + " не удалял.";
    }
    const SummaryLine line = summaryOf(fate);
    return "Рядом с файлом " + files + (one ? line.one : line.several);
}

} // namespace

LeftoverNotice describeLeftovers(const std::vector<Leftover>& leftovers, const ShowPath& show) {
    LeftoverNotice notice;
    // A fate missing from kFates would drop out of both texts without a sign, so a new one must be
    // added there as well as to the switches.
    for (const Fate fate : kFates) {
        std::size_t count = 0;
        for (const Leftover& leftover : leftovers) {
            if (leftover.fate == fate) {
                ++count;
                // The line break goes before each entry but the first, so the text does not end in
                // one.
                notice.names += (notice.names.empty() ? "" : "\n") + quoted(show(leftover.path)) +
                                " " + holds(leftover) + ": " + fateOf(leftover) + ".";
            }
        }
        if (count > 0) {
            notice.summary += (notice.summary.empty() ? "" : "\n") + summaryLine(fate, count);
        }
    }
    return notice;
}

} // namespace kolvex::words
