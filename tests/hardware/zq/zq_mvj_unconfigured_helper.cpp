// A robot program that uses the smart encoder and Ethernet sensor board drivers directly and
// has no configuration: nothing installs one and its working directory holds no file.
//
//   zq_mvj_unconfigured_helper ENCODER_IP BOARD_IP
//
// Registers the encoder, switches it on, checks it and reads its angle, then reads the
// board's ADC value; prints "encoder <check> <angle>" and "board <result> <value>" (results as
// numbers, values as JSON text) and ends with status 0.
#include <cstdio>
#include <string>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_v1.hpp"
#include "tarvic_core/hardware/zq/zq_sensor_ethernet.hpp"

int main(int argc, char** argv) {
  using namespace tarvic_core;
  set_process_arguments(1, argv);
  if (argc != 3) return 2;
  const std::string encoder = argv[1];
  const std::string board = argv[2];
  zq_mvj::init(encoder);
  zq_mvj::comm(encoder);
  const auto checked = zq_mvj::check(encoder);
  const zq_mvj::MeasuredAngle measured = zq_mvj::get_measured(encoder);
  std::printf("encoder %d %s\n", static_cast<int>(checked), measured.angle ? measured.angle->dump().c_str() : "None");
  const zq_sensor_ethernet::SensorValue adc = zq_sensor_ethernet::ethernet_asu_get_adc_value(board);
  std::printf("board %d %s\n", static_cast<int>(adc.result), adc.value ? adc.value->dump().c_str() : "None");
  std::fflush(stdout);
  return gl_config_if_present() == nullptr ? 0 : 3;
}
