"""The main job. Until the example backtest is wired in, it shows what the
package offers: its version and its submodules."""

import zorvane


def main() -> None:
    print(f"zorvane {zorvane.__version__}")
    for name in zorvane.__all__:
        submodule = getattr(zorvane, name)
        exported = ", ".join(getattr(submodule, "__all__", [])) or "(no classes yet)"
        print(f"  zorvane.{name}: {exported}")


if __name__ == "__main__":
    main()
