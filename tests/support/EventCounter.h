#pragma once
// Counts the command events that reach the application's thread (installed as an event filter of
// the application): each is one wake-up of that thread.
#include <QEvent>
#include <QObject>

namespace vx::test {

class EventCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() >= QEvent::User && e->type() <= QEvent::MaxUser) ++events;
    return QObject::eventFilter(watched, e);
  }
  int events = 0;
};

}  // namespace vx::test
