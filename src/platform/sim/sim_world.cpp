// PLACEHOLDER: the simulated world
