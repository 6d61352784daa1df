// The programs' texts as the terminal shows them, for the scenario tables.
// They are written out here, apart from the programs' own catalogue, so
// that a slip in either shows.
#pragma once

#include <cstdio>
#include <string>

namespace texts {

inline const std::string prompt = "Введите интервал [a, b] и точность eps: ";
inline const std::string swapped =
    "Границы указаны неверно, запуск задачи с исправленным условием\n";
inline const std::string no_zero = "В указанных границах нуля функции не существует.\n";
inline const std::string press = "Нажмите Ctrl+C и поменяйте границы\n";
// The warning pair of an interval without a sign change.
inline const std::string no_sign_change = no_zero + press;
inline const std::string eps_fixed =
    "Точность отрицательна, условие приведено в порядок, запуск решения...\n";
inline const std::string finished = "Работа программы завершена.\n";
inline const std::string waiting = "Ожидание сигнала Ctrl+C...\n";
inline const std::string received = "\nПолучен сигнал Ctrl+C\n";
// The single-letter menu.
inline const std::string menu =
    "\nПродолжить поиск корня?        (C - продолжить, A - закончить работу программы, "
    "R - начать поиск на другом отрезке): \n";
// The two-key menu: its title, and its choices before each attempt.
inline const std::string title = "\nПродолжить поиск корня?\n";
inline const std::string options =
    "\nC - продолжить, A - закончить работу программы, R - начать поиск на другом отрезке: \n";
inline const std::string input_error = "Ошибка ввода, повторная попытка...";
inline const std::string new_bounds = "Введите новые значения границ a и b: ";
// perror's line when installing the handler with sigaction fails with
// EINVAL, as the test library fail_sigaction makes it.
inline const std::string sigaction_error = "sigaction: Invalid argument\n";

// A number as the programs write it (%lf): fixed notation with six digits
// after the point, the infinities as "inf" and "-inf".
inline std::string fixed(double v) {
    // Enough for the largest double, 309 digits before the point.
    char text[400];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

inline std::string approx(const std::string& v) { return "Текущее приближение: " + v + "\n"; }
// The progress line of a halving loop: the bounds of the pass.
inline std::string progress(const std::string& lo, const std::string& hi) {
    return lo + " " + hi + "\n";
}
// The root line, with the empty line before it.
inline std::string root_line(const std::string& v) { return "\nКорень уравнения: " + v + "\n"; }
// How a search that reports its root ends: the root line, then the finished line.
inline std::string root(const std::string& v) { return root_line(v) + finished; }
// Ctrl+C in rootloop's search: the approximation, the two-key menu's title
// and its choices. Built by appending: GCC 12 at -O3 warns falsely
// (-Wrestrict) on a "literal" + std::string.
inline std::string menu_at(const std::string& v) {
    std::string text = "\n";
    text += approx(v);
    return text + title + options;
}

}  // namespace texts
