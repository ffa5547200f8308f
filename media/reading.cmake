# Reading worker.
