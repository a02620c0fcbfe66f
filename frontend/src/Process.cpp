/*
 * A thread count of 0 makes OpenCV run its parallel loops one after another on the calling thread.
 */
#include "shapetrace/frontend/Process.h"

#include <opencv2/core.hpp>

namespace shapetrace::frontend {

void PrepareProcess() { cv::setNumThreads(0); }

}  // namespace shapetrace::frontend
