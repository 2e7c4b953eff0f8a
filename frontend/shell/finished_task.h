#pragma once
#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <utility>

namespace quarrion::frontend {

// The result of a background task once it has finished, polled without
// waiting. The task is dropped when it is taken. A task that ended with an
// exception yields nothing and leaves the exception's text in `failure`, so
// that no exception of a task leaves the frontend's tick.
template <typename T>
std::optional<T> take_finished_task(std::future<T>& task, std::string& failure) {
    if (!task.valid() || task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    try {
        return task.get();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "a background task failed with an unknown exception";
    }
    return std::nullopt;
}

// The same for a task without a result: true once it has finished and been
// taken, whether or not it failed.
inline bool take_finished_task(std::future<void>& task, std::string& failure) {
    if (!task.valid() || task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    try {
        task.get();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "a background task failed with an unknown exception";
    }
    return true;
}

}  // namespace quarrion::frontend
