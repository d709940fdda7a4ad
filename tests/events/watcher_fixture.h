// What the event tests hold around one watcher: a HOME of their own, the
// events log captured as "level target: text", the device peer, the channel
// the watcher sends its events on (`tx` for events::spawn, `rx` to read what
// arrived) and the watcher's handle. The test starts the peer and the
// watcher, and aborts the watcher in its TearDown.
//
//   class SmallDisk : public WatcherFixture { void SetUp() override { sim = ...; handle = events::spawn(..., tx); } };
#pragma once

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "events/watcher.h"
#include "platform/log.h"
#include "store/temp_home.h"
#include "support/device_sim.h"

class WatcherFixture : public ::testing::Test {
protected:
    testing_support::TempHome home;
    testing_support::LogCapture log{tarvo::log::events(), "%l %n: %v"};
    std::unique_ptr<tarvo::testing::DeviceSim> sim;
    std::pair<tarvo::async::Sender<events::Event>, tarvo::async::Receiver<events::Event>> channel =
        tarvo::async::unbounded_channel<events::Event>();
    tarvo::async::Sender<events::Event>& tx = channel.first;
    tarvo::async::Receiver<events::Event>& rx = channel.second;
    tarvo::async::AbortHandle handle;
};
