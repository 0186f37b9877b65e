/*
 * Wraps the main queue's clock reading as a Date, in seconds since 1970.
 */
#include "date.h"

#include "main_queue.h"

namespace platform {

Date Date::now() {
  return Date{MainQueue::shared().now()};
}

}  // namespace platform
