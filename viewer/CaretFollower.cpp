/*
 * Merges requests into one timer shot; the refresh must call Started(), or pending_ stays set and
 * blocks later requests.
 */
#include "CaretFollower.h"

#include <QTimer>
#include <algorithm>

void CaretFollower::Schedule() {
    if (pending_)
        return;
    pending_ = true;
    const qint64 since = sinceLast_.isValid() ? sinceLast_.elapsed() : intervalMs_;
    QTimer::singleShot(std::max<qint64>(0, intervalMs_ - since), &owner_, [this] { refresh_(); });
}

void CaretFollower::Started() {
    pending_ = false;
    sinceLast_.start();
}
