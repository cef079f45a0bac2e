// Filled as this subsystem grows.
