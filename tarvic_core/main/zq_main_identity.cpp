/*
 * Writes the controller's identity constants into the blackboard's app section. corvel_init sets
 * the robot type, the mechanism type and the two serial-number words, then raises the CAN ASU
 * calibrate flag. corvel_init_multiprocess first writes the version and chip serial-number words,
 * then hands over to corvel_init.
 */
#include "tarvic_core/main/zq_main_identity.hpp"

namespace tarvic_core {

void corvel_init(CorvelInterface& corvel) {
  auto& app = corvel.corvel_app;
  app.set(CorvelAPP::robot_type, Json(CORVEL_INIT_ROBOT_TYPE));
  app.set(CorvelAPP::robot_mechanism_type, Json(CORVEL_INIT_ROBOT_MECHANISM_TYPE));
  app.set(CorvelAPP::robot_serial_number_1, Json(CORVEL_INIT_ROBOT_SERIAL_NUMBER_1));
  app.set(CorvelAPP::robot_serial_number_2, Json(CORVEL_INIT_ROBOT_SERIAL_NUMBER_2));
  app.set_flag(CorvelAPP::robot_sensor_can_asu_calibrate_flag, FlagState::SET);
}

void corvel_init_multiprocess(CorvelInterface& corvel) {
  auto& app = corvel.corvel_app;
  app.set(CorvelAPP::hardware_version, Json(CORVEL_INIT_HARDWARE_VERSION));
  app.set(CorvelAPP::software_version, Json(CORVEL_INIT_SOFTWARE_VERSION));
  app.set(CorvelAPP::release_version, Json(CORVEL_INIT_RELEASE_VERSION));
  app.set(CorvelAPP::chip_serial_number_1, Json(CORVEL_INIT_CHIP_SERIAL_NUMBER_1));
  app.set(CorvelAPP::chip_serial_number_2, Json(CORVEL_INIT_CHIP_SERIAL_NUMBER_2));
  app.set(CorvelAPP::chip_serial_number_3, Json(CORVEL_INIT_CHIP_SERIAL_NUMBER_3));
  // Called last, so the five shared writes follow the version and chip words, in the order the
  // header gives.
  corvel_init(corvel);
}

}  // namespace tarvic_core
