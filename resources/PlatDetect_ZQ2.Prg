; Platform probe of the ZQ Alto 2: as the nozzle probe, with the platform's own touch plate.
G91
G1 Z-20 F60
G90
