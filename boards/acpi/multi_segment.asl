// The region is declared through a multi-segment path (\_SB.DEV0.EXBU): not recognised.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "MULTISEG", 1)
{
    Scope (\_SB)
    {
        Device (DEV0)
        {
            Name (_HID, "ACPI0000")
        }
    }
    OperationRegion (\_SB.DEV0.EXBU, SystemMemory, 0xFFFF0000, 0xAA55)
}
