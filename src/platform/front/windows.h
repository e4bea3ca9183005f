#pragma once
// The window facility as the letter sees it (the public koru2/windows.h).

#include <koru2/windows.h>

namespace koru2 {

// A progress window that also shows the count of rows read, as the windowed front's does:
// told after each row, it keeps the count and draws it when it draws next. The run finds it
// once, when it makes the window.
class CountingProgress {
 public:
  virtual ~CountingProgress() = default;
  virtual void count(long done, long total) = 0;
};

}  // namespace koru2
