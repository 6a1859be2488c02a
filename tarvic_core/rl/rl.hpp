#pragma once
// The networks of learned controllers, for robot programs: MLP, Encoder, ActorNetwork,
// ActorCritic and ActorCriticMLP. ActorNetworkWithEncoder (rl_ac_nn_with_encoder.hpp),
// the activation lookups and the pose toolkit (rl_robot_tool.hpp) have headers of their own.
#include "tarvic_core/rl/rl_mlp.hpp"
#include "tarvic_core/rl/rl_encoder.hpp"
#include "tarvic_core/rl/rl_ac_nn.hpp"
#include "tarvic_core/rl/rl_actor_critic.hpp"
#include "tarvic_core/rl/rl_actor_critic_mlp.hpp"
