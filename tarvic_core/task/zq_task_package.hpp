#pragma once
// The task system: task types and menus, the task record and manager, object-style tasks
// and stage logging.
#include "tarvic_core/task/zq_task_type.hpp"
#include "tarvic_core/task/zq_task.hpp"
#include "tarvic_core/task/zq_task_manager.hpp"
#include "tarvic_core/task/zq_task_protocol.hpp"
#include "tarvic_core/task/zq_task_base.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_qelta.hpp"
#include "tarvic_core/task/zq_task_tools.hpp"
