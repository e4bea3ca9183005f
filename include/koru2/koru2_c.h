/**
 * @file
 * @brief The letters of a payroll database in one call, for C and any foreign-function
 * interface (Python's ctypes, ...): koru2/letters.h behind opaque handles.
 *
 *     koru2_options *options = koru2_options_new();
 *     koru2_options_set(options, "db", "demo.db");
 *     koru2_result *result = koru2_result_new();
 *     int status = koru2_letters_run(options, result);
 *     puts(koru2_result_summary(result));
 *     koru2_result_free(result);
 *     koru2_options_free(options);
 *
 * Texts are UTF-8, zero-terminated. A handle serves one thread at a time, except that
 * koru2_options_cancel may be called from any thread while a run uses the options.
 */
#ifndef KORU2_KORU2_C_H
#define KORU2_KORU2_C_H

#include <stddef.h>

#include <koru2/api.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The options of one run (opaque): those of `koru2 run`, set by their long names. */
typedef struct koru2_options koru2_options;
/** What one run did (opaque). */
typedef struct koru2_result koru2_result;

/** The stage a progress report is about. */
typedef enum koru2_stage {
  KORU2_STAGE_LETTERS = 0, /**< writing the letters: done percent of 100 */
  KORU2_STAGE_EXPORT = 1,  /**< exporting the pages: done pages of total */
  KORU2_STAGE_PRINT = 2    /**< printing the pages: done pages of total */
} koru2_stage;

/**
 * Told on the run's thread as the run goes on. @p user is what koru2_options_set_progress was
 * given. It may call koru2_options_cancel.
 */
typedef void (*koru2_progress_fn)(void *user, koru2_stage stage, long long done, long long total, int percent);

/** The library's version, "X.Y.Z" (static storage). */
KORU2_API const char *koru2_version(void);

/** New options with the defaults of `koru2 run`; null when out of memory. Free with koru2_options_free. */
KORU2_API koru2_options *koru2_options_new(void);
/** Frees options made by koru2_options_new; null is ignored. */
KORU2_API void koru2_options_free(koru2_options *options);
/**
 * Sets an option by the long name `koru2 run --help` gives it, without the dashes: "db",
 * "company", "tax-id", "payroll-type", "payroll-class", "year", "month", "period", "mode",
 * "filter", "order", "criterion" (each call adds one), "company-table", "date", "destination",
 * "output", "driver", "copies", "font", "landscape" and "no-device" ("true" or "false"),
 * "printer", "preview" (print, close, ask), "on-sql-error" (quit, continue), "trace",
 * "sql-log", "statement-timeout", "jobs" (0, the default: the cores the process may use). The
 * value is copied.
 * @return 0 when set; -1 for a name that is no option (or a null argument); -2 for a value the
 *         option cannot take (a number that is none, a word not among its words).
 */
KORU2_API int koru2_options_set(koru2_options *options, const char *name, const char *value);
/** Sets the function told how the run goes on (null: none). */
KORU2_API void koru2_options_set_progress(koru2_options *options, koru2_progress_fn progress, void *user);
/** Asks a run that uses these options to stop at its next step (any thread); the run then
 *  answers exit status 3. Later runs with the same options stop at once. */
KORU2_API void koru2_options_cancel(koru2_options *options);

/** A new, empty result; null when out of memory. Free with koru2_result_free. */
KORU2_API koru2_result *koru2_result_new(void);
/** Frees a result made by koru2_result_new; null is ignored. */
KORU2_API void koru2_result_free(koru2_result *result);

/**
 * One run of the letters (koru2::run_letters): the options checked, the database opened, the
 * letters printed and delivered, on the calling thread. Nothing is written to the standard
 * streams but the preview's question when "preview" is "ask". @p result receives what came
 * of it (its former contents replaced).
 * @return the exit status `koru2 run` gives (0 completed, 1 failed, 2 a bad option,
 *         3 cancelled or nobody qualified, 4 ended at the stop dialog); 2 when an argument is null.
 */
KORU2_API int koru2_letters_run(const koru2_options *options, koru2_result *result);

/** The run's exit status, as koru2_letters_run answered it. */
KORU2_API int koru2_result_status(const koru2_result *result);
/** Letters printed. */
KORU2_API int koru2_result_letters(const koru2_result *result);
/** Pages written. */
KORU2_API int koru2_result_pages(const koru2_result *result);
/** The line `koru2 run` prints about the run (valid until the result changes or is freed). */
KORU2_API const char *koru2_result_summary(const koru2_result *result);
/** The number of files the run wrote: exported pages, their index, the print file. */
KORU2_API size_t koru2_result_file_count(const koru2_result *result);
/** The i-th file the run wrote; null past the last. Valid until the result changes or is freed. */
KORU2_API const char *koru2_result_file(const koru2_result *result, size_t i);
/** The number of failures, one line each. */
KORU2_API size_t koru2_result_failure_count(const koru2_result *result);
/** The i-th failure; null past the last. Valid until the result changes or is freed. */
KORU2_API const char *koru2_result_failure(const koru2_result *result, size_t i);
/** The number of warnings (letters printed without what they were meant to hold). */
KORU2_API size_t koru2_result_warning_count(const koru2_result *result);
/** The i-th warning; null past the last. Valid until the result changes or is freed. */
KORU2_API const char *koru2_result_warning(const koru2_result *result, size_t i);

#ifdef __cplusplus
}
#endif

#endif
