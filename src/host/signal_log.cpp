/*
 * Keeps the log descriptor, the zone offset and the earlier signal actions in variables of the
 * process. The constructor fills them as it installs the handler; the handler builds a line in a
 * stack buffer, writes it, puts the earlier action back and raises the signal again. The
 * destructor undoes what was installed. As this state is shared by the whole process, it serves
 * one SignalLog at a time.
 */
#include "host/signal_log.h"

#include <unistd.h>

#include <ctime>
#include <iterator>

namespace wexpost::host {
namespace {

// Runs parallel to kSignalNames, previous and installed: one index means the same signal in all
// four.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr const char *kSignalNames[] = {"SIGINT", "SIGTERM", "SIGHUP"};
constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// What the handler needs, set up before any handler is installed.
int logDescriptor = -1;
long zoneOffset = 0;  // seconds east of UTC when the handlers were installed
struct sigaction previous[std::size(kEndingSignals)];
bool installed[std::size(kEndingSignals)] = {};

// Appends to the caller's buffer without allocating, as a signal handler must; characters past its
// end are dropped, and no NUL is added.
class Text {
public:
    Text(char *buffer, std::size_t size) : buffer_(buffer), size_(size) {}
    void put(char c) {
        if (length_ < size_) buffer_[length_++] = c;
    }
    void put(const char *text) {
        while (*text != '\0') put(*text++);
    }
    void twoDigits(long long value) {
        put(static_cast<char>('0' + value / 10 % 10));
        put(static_cast<char>('0' + value % 10));
    }
    std::size_t length() const { return length_; }

private:
    char *buffer_;
    std::size_t size_;
    std::size_t length_ = 0;
};

// The month (0 to 11) and day of the month of a day counted from 1970-01-01,
// in the civil calendar: counted in eras of 400 years from 0000-03-01, so
// that the leap day falls at the end of a year.
void monthAndDay(long long days, int &month, int &day) {
    // Day 0 becomes 719468: era 4, day 135080 of it, year 369 of the era, day 306 of that year,
    // shifted month 10, hence day 1 of month 0, 1 January.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shifted = (5 * dayOfYear + 2) / 153;  // March is 0
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 2 : shifted - 10);
}

// The signal is blocked while its handler runs, so the raised one stays pending until the return
// and then meets the action just restored.
extern "C" void logEndingSignal(int signal) {
    char line[96];
    const std::size_t length = formatSignalLine(
        signal, static_cast<long long>(std::time(nullptr)) + zoneOffset, line, sizeof line);
    if (logDescriptor >= 0) {
        const ssize_t ignored = ::write(logDescriptor, line, length);
        (void)ignored;  // nothing more can be done about a failed write here
    }
    // On to the handler that was there before, once this one returns.
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        if (kEndingSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
    ::raise(signal);
}

}  // namespace

std::size_t formatSignalLine(int signal, long long seconds, char *buffer, std::size_t size) {
    Text text(buffer, size);
    long long days = seconds / 86400;
    long long inDay = seconds % 86400;
    // Seconds before 1970 leave a negative remainder: -1 becomes 23:59:59 of day -1, 31 December.
    if (inDay < 0) {
        inDay += 86400;
        --days;
    }
    int month = 0;
    int day = 1;
    monthAndDay(days, month, day);
    text.put("! ");
    text.twoDigits(day);
    text.put(' ');
    text.put(kMonths[month]);
    text.put(' ');
    text.twoDigits(inDay / 3600);
    text.put(':');
    text.twoDigits(inDay / 60 % 60);
    text.put(':');
    text.twoDigits(inDay % 60);
    text.put(" WEXP  run ended by ");
    const char *name = nullptr;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        if (kEndingSignals[i] == signal) name = kSignalNames[i];
    if (name != nullptr) {
        text.put(name);
    } else {
        text.put("signal ");
        char digits[12];
        int count = 0;
        // Runs at least once so that 0 still gives a digit; the digits come lowest first and are
        // put out in reverse.
        for (unsigned value = static_cast<unsigned>(signal); count == 0 || value != 0; value /= 10)
            digits[count++] = static_cast<char>('0' + value % 10);
        while (count > 0) text.put(digits[--count]);
    }
    text.put('\n');
    return text.length();
}

SignalLog::SignalLog(int logFd) {
    logDescriptor = logFd;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Taken here because localtime_r is not async-signal-safe; the handler only adds this number.
    zoneOffset = local.tm_gmtoff;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = logEndingSignal;
        sigemptyset(&action.sa_mask);
        // The old action is fetched before the handler goes in, so previous[i] is filled when a
        // signal arrives; an ignored signal ends the chain early and leaves installed[i] false.
        installed[i] = ::sigaction(kEndingSignals[i], nullptr, &previous[i]) == 0 &&
                       previous[i].sa_handler != SIG_IGN &&
                       ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
}

SignalLog::~SignalLog() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        if (installed[i]) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
    logDescriptor = -1;
}

}  // namespace wexpost::host
