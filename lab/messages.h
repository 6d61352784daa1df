// Every text the lab's programs write. The lines (no line end here) go out
// with puts, which adds it; the prompts as they stand, so that the cursor
// stays after them; the formats (fmt_) through printf. handler_ran is
// written by a signal handler with write(2), line ends and all.
#pragma once

namespace lab {

// interrupted_read and signal_semantics
inline constexpr char installed_flags_0[] =
    "Обработчик сигнала SIGINT установлен: sigaction(2), нулевые флаги.";
inline constexpr char installed_restart[] =
    "Обработчик сигнала SIGINT установлен: sigaction(2), флаг SA_RESTART.";
inline constexpr char installed_glibc[] =
    "Обработчик сигнала SIGINT установлен: signal(2) из glibc.";
inline constexpr char installed_sysv[] =
    "Обработчик сигнала SIGINT установлен: sysv_signal(3), семантика System V.";
inline constexpr char usage_interrupted_read[] = "Использование: interrupted_read [SA_RESTART]";
inline constexpr char usage_signal_semantics[] = "Использование: signal_semantics [sysv]";
inline constexpr char enter_line[] = "Введите строку: ";
inline constexpr char handler_ran[] = "\nОбработчик сигнала SIGINT выполнен.\n";
inline constexpr char read_eintr[] = "read(2) вернул -1, errno = EINTR: чтение прервано сигналом.";
inline constexpr char read_end[] = "read(2) вернул 0: достигнут конец ввода.";
inline constexpr char fmt_read_line[] = "read(2) вернул %d, строка: «%s»\n";

// blocked_pending
inline constexpr char blocked[] = "Сигнал SIGINT заблокирован: sigprocmask(2), SIG_BLOCK.";
inline constexpr char press_then_enter[] = "Нажмите Ctrl+C несколько раз, затем Enter: ";
inline constexpr char pending_yes[] = "sigpending(2): сигнал SIGINT ожидает доставки.";
inline constexpr char pending_no[] = "sigpending(2): сигнал SIGINT не ожидает доставки.";
inline constexpr char unblocking[] = "Блокировка снимается: sigprocmask(2), SIG_UNBLOCK.";
inline constexpr char fmt_handler_calls[] = "Число вызовов обработчика: %d\n";

// flag_handler
inline constexpr char flag_only[] =
    "Обработчик сигнала SIGINT только поднимает флаг, работу делает основной поток.";
inline constexpr char enter_line_or_empty[] = "Введите строку (пустая строка — выход): ";
inline constexpr char fmt_flag_seen[] =
    "\nОсновной поток: флаг поднят, нажатий Ctrl+C обработано: %d\n";
inline constexpr char fmt_line[] = "Прочитана строка: «%s»\n";
inline constexpr char finished[] = "Работа программы завершена.";

// stdio_storm
inline constexpr char fmt_storm_line[] = "Основной поток: строка %d\n";
inline constexpr char storm_handler[] = "Обработчик сигнала SIGALRM вызвал printf(3)";
inline constexpr char fmt_storm_done[] = "Строк основного потока: %d, вызовов обработчика: %d\n";

}  // namespace lab
