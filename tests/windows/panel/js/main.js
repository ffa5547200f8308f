// Stand-in panel script for the release and installer checks.
