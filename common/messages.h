// Every text the programs write or scan. Most fixed texts (msg_) are lines,
// written with puts, which adds the line end; the two prompts
// (msg_enter_task, msg_enter_bounds) and msg_input_error go out as they
// stand, with printf("%s", ...), so that the cursor stays after them; and
// msg_sigaction is the prefix that perror writes before its error text.
// Formats (fmt_) go through printf or scanf exactly as they stand.
#pragma once

inline constexpr char msg_enter_task[] = "Введите интервал [a, b] и точность eps: ";
inline constexpr char fmt_read_task[] = "%lf %lf %lf";
inline constexpr char msg_bounds_swapped[] =
    "Границы указаны неверно, запуск задачи с исправленным условием";
inline constexpr char msg_no_zero[] = "В указанных границах нуля функции не существует.";
inline constexpr char msg_press_ctrl_c[] = "Нажмите Ctrl+C и поменяйте границы";
inline constexpr char msg_eps_negative[] =
    "Точность отрицательна, условие приведено в порядок, запуск решения...";
inline constexpr char fmt_root[] = "\nКорень уравнения: %lf\n";
inline constexpr char msg_finished[] = "Работа программы завершена.";
inline constexpr char msg_waiting[] = "Ожидание сигнала Ctrl+C...";
inline constexpr char fmt_approx[] = "Текущее приближение: %lf\n";
inline constexpr char fmt_approx_nl[] = "\nТекущее приближение: %lf\n";
inline constexpr char msg_signal_received[] = "\nПолучен сигнал Ctrl+C";
inline constexpr char msg_menu[] =
    "\nПродолжить поиск корня?        (C - продолжить, A - закончить работу программы, "
    "R - начать поиск на другом отрезке): ";
inline constexpr char msg_menu_title[] = "\nПродолжить поиск корня?";
inline constexpr char msg_menu_options[] =
    "\nC - продолжить, A - закончить работу программы, R - начать поиск на другом отрезке: ";
inline constexpr char msg_enter_bounds[] = "Введите новые значения границ a и b: ";
inline constexpr char fmt_read_bounds[] = "%lf %lf";
inline constexpr char fmt_read_bounds_tight[] = "%lf%lf";
inline constexpr char fmt_bounds[] = "%lf %lf\n";
inline constexpr char msg_input_error[] = "Ошибка ввода, повторная попытка...";
inline constexpr char msg_sigaction[] = "sigaction";
