"""run.py: runs the reliability tests and closes with a count line.

    MVDAT=path/to/mvdat python3 run.py [MODULE...]     (default: every test_*.py here)
"""
import sys

import support

if __name__ == "__main__":
    sys.exit(support.main(sys.argv[1:]))
