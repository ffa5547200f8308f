# Analysis signal, WAVE and movie readers, clip reader.
