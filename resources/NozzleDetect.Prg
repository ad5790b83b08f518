; Nozzle-height probe: the platform rises slowly at the current X and Y until the printer's
; touch input stops the move; the printer then idles with Z at the touch height.
G91
G1 Z-20 F60
G90
