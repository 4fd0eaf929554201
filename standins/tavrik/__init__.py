"""Field maps for the simulator: ``tavrik.map`` holds WorldMap, MapSegment and the scene reader."""
