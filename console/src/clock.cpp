// The local time and date, as the old system's clock calls give them.
#include <ctime>

#include "dos.h"

namespace {

constexpr long kNanosecondsPerHundredth = 10000000L;
constexpr int kTmYearBase = 1900;

// Seconds and nanoseconds come from one clock reading, so the hundredths belong to the second
// returned. A null pointer skips the nanoseconds.
std::tm localNow(long* nanoseconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    if (nanoseconds != nullptr) *nanoseconds = now.tv_nsec;
    return local;
}

}  // namespace

void gettime(struct time* now) {
    long nanoseconds = 0;
    const std::tm local = localNow(&nanoseconds);
    now->ti_min = static_cast<unsigned char>(local.tm_min);
    now->ti_hour = static_cast<unsigned char>(local.tm_hour);
    // The division truncates: 999999999 nanoseconds give 99, so the result stays within 0 to 99.
    now->ti_hund = static_cast<unsigned char>(nanoseconds / kNanosecondsPerHundredth);
    now->ti_sec = static_cast<unsigned char>(local.tm_sec);
}

void _conio_getdate(struct date* today) {
    const std::tm local = localNow(nullptr);
    // tm_year counts from 1900, so 126 becomes 2026; tm_mon counts from 0, hence the 1 added
    // below.
    today->da_year = local.tm_year + kTmYearBase;
    today->da_day = static_cast<char>(local.tm_mday);
    today->da_mon = static_cast<char>(local.tm_mon + 1);
}
