/*
 * Lays a motor map's ports and inversion flags out in slot order with a wheel count; any kind but
 * MECANUM fills two slots and zeroes the last two.
 */
#include "wheel_slots.h"

namespace libvorn::sim {

WheelSlots wheelSlots(const SimMotorMap& m) {
    if (m.kind == DrivetrainKind::MECANUM) {
        return WheelSlots{{{{m.fl_port, m.fl_inverted},
                            {m.fr_port, m.fr_inverted},
                            {m.bl_port, m.bl_inverted},
                            {m.br_port, m.br_inverted}}},
                          4};
    }
    return WheelSlots{
        {{{m.left_port, m.left_inverted}, {m.right_port, m.right_inverted}, {0, false}, {0, false}}}, 2};
}

}  // namespace libvorn::sim
