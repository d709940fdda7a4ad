// The task toolkit in one include: tasks with join and abort handles,
// time-outs and sleeps, unbounded channels, watches, one-shot events and
// waiting on many operations.
#pragma once

#include "platform/async/channel.h"
#include "platform/async/event.h"
#include "platform/async/join.h"
#include "platform/async/task.h"
#include "platform/async/timeout.h"
#include "platform/async/watch.h"
