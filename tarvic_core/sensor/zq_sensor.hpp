#pragma once
// The sensor classes: the base and IO sensor, the USB IMUs, the smart and older-line
// encoders and the Ethernet sensor boards.
#include "tarvic_core/sensor/zq_sensor_base.hpp"
#include "tarvic_core/sensor/zq_sensor_ethernet_bisu.hpp"
#include "tarvic_core/sensor/zq_sensor_ethernet_imu.hpp"
#include "tarvic_core/sensor/zq_sensor_ethernet_wsu.hpp"
#include "tarvic_core/sensor/zq_sensor_io.hpp"
#include "tarvic_core/sensor/zq_sensor_usb_imu.hpp"
#include "tarvic_core/sensor/zq_sensor_usb_imu_hipnuc.hpp"
#include "tarvic_core/sensor/zq_sensor_usb_imu_taobotics.hpp"
#include "tarvic_core/sensor/zq_sensor_yb_abs_encoder.hpp"
#include "tarvic_core/sensor/zq_sensor_zq_mvj.hpp"
