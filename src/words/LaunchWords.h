#pragma once

namespace kolvex::words {

// What the windows' program, kolvex, says of its command line before a window shows: its help,
// what is wrong with the line, and that there is no display.

inline constexpr const char* kLaunchDescription =
    "Кодирует файл паролем и декодирует его снова. С ФАЙЛОМ окно открывается с этим файлом в поле "
    "«Файл:»; с несколькими файлами одно окно обрабатывает их один за другим.";
inline constexpr const char* kHelpOption = "Вывод справки по параметрам командной строки.";
inline constexpr const char* kSealOption =
    "Закодировать ФАЙЛЫ: один — в главном окне, несколько — в одном окне, один за другим.";
inline constexpr const char* kOpenOption = "Декодировать ФАЙЛЫ, как --seal.";
inline constexpr const char* kViewOption = "Показать содержимое ФАЙЛА.";
inline constexpr const char* kFileArgument = "ФАЙЛ";
inline constexpr const char* kFileArgumentText =
    "Файл, который нужно закодировать или декодировать; с несколькими файлами каждый кодируется "
    "или декодируется, как предлагает его содержимое.";
inline constexpr const char* kFileArgumentSyntax = "[ФАЙЛ...]";

inline constexpr const char* kOneActionOnly =
    "можно указать только одно из --seal, --open и --view";
inline constexpr const char* kNoFileToAct = "не указан файл";
inline constexpr const char* kOneFileToView = "можно указать только один файл";

inline constexpr const char* kNoDisplay =
    "нет доступа к графическому дисплею, а окну Kolvex он нужен. Запустите Kolvex на рабочем "
    "столе (переменная DISPLAY или WAYLAND_DISPLAY).";

} // namespace kolvex::words
