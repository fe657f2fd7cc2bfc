CREATE DATABASE IF NOT EXISTS `mysql_external_ods_nmshop`;

CREATE EXTERNAL TABLE `mysql_external_ods_nmshop`.`t_customers` (
  `Id` INT(11) NOT NULL  COMMENT "",
  `Name` STRING NULL  COMMENT ""
) ENGINE=mysql
COMMENT ""
PROPERTIES (
  "database" = "NmShop",
  "host" = "127.0.0.1",
  "password" = "",
  "port" = "@PORT@",
  "table" = "Customers",
  "user" = "root"
);
