#pragma once
// What the stand-in's sources share: the one table of call results that
// SteamAPI_ManualDispatch_GetAPICallResult answers from.
#include <cstdint>
#include <vector>

#include "platform/steam/steamworks_flat.h"

namespace standin {

// A fresh call handle, with nothing posted for it yet.
quarrion::platform::steamworks::SteamAPICall reserve_call();
// Stores the call's result and queues its completion callback, as Steam does;
// held back while the tests hold call results.
void post_call(quarrion::platform::steamworks::SteamAPICall call, std::int32_t callback_id,
               std::vector<std::uint8_t> bytes);
// Whether a result for the call waits to be fetched.
bool call_result_waiting(quarrion::platform::steamworks::SteamAPICall call);

}  // namespace standin
