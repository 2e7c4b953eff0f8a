#pragma once
// The jetpack flight profile a server announces with its match rules.
#include <array>

namespace quarrion::world {

// Members keep the order and defaults of the wire record. The two groups of
// five rates are indexed by jetpack kind 0..4: `lead_value`, the three
// `resource_rates_1` and `middle_value_1` are the burn rates (fuel per second
// while thrusting); `middle_value_2`, the three `resource_rates_2` and
// `tail_value` the refuel rates (fuel per second).
struct FlightProfile {
    double lead_value = 0.0;
    std::array<double, 3> resource_rates_1 = {75.0, 17.0, 18.0};
    double middle_value_1 = 0.0;
    double middle_value_2 = 0.0;
    std::array<double, 3> resource_rates_2 = {10.0, 9.0, 3.0};
    double tail_value = 100.0;
    bool refill_bit_0 = false;   // refuel only after idling for `refill_amount` seconds
    double refill_amount = 0.0;  // seconds of idling that refuelling requires
    bool refill_bit_1 = false;   // carried; no movement rule reads it
    // Jetpack and parachute air control (fractions of the steering acceleration),
    // applied to a class's movement only when `refill_bit_2` is set.
    std::array<float, 2> mover_tuning = {0.1f, 0.05f};
    bool refill_bit_2 = false;
};

}  // namespace quarrion::world
